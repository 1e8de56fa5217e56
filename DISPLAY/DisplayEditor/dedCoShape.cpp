/*
 * Keeps an entity's debug shape in step with its property set and with the saved stream. Init
 * declares the properties, builds the shape and registers observers, which pass later colour and
 * size changes on to it. The component owns the shape, while the scene and m_node only point at
 * it, so Release has to cut those ties, and the property set's pointers into the component, before
 * freeing it.
 */
#include "DISPLAY/DisplayEditor/dedCoShape.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
const char* const GROUP = "ENTITY_SHAPE";
} // namespace

dedCoShape::~dedCoShape()
{
    // After an explicit Release this second pass finds no shape, so the property and node steps
    // are skipped.
    Release();
}

void dedCoShape::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_type = 1;
    m_colour = mgColor(255, 0, 0, 255);
    m_size = DEFAULT_SIZE;
    // The three keys stay in the set (kept, not saved with it): a key that only gave its member the
    // class value would leave the observers below nothing to watch.
    if (props)
        props->DeclareEnum(GROUP, "Shape", &m_type, wpFLAG_KEPT, "Shape Type enum");
    // The type is a constructor argument, so "Shape" has to be declared before this line; colour
    // and size are pushed to the finished shape further down.
    m_shape = std::make_unique<geShape>(m_type);
    if (props)
    {
        props->DeclareRGBA(GROUP, "Color", &m_colour, wpFLAG_KEPT, "Shape Color");
        props->AddObserver(GROUP, "Color", &s_OnColorChanged, this);
        props->DeclareF32(GROUP, "Size", &m_size, wpFLAG_KEPT, "Shape Size");
        props->AddObserver(GROUP, "Size", &s_OnSizeChanged, this);
    }
    if (!m_node)
        m_node = m_shape.get(); // a node given before stays the entity's
    ApplyColour();
    m_shape->SetSize(m_size);
    m_shape->SetUserData(reinterpret_cast<uintptr_t>(entity));
}

void dedCoShape::Release()
{
    // The shape doubles as the sign that Init has run: without it there are no properties or
    // observers to take back.
    if (wpPropertySet* props = m_shape ? GetPropertySet() : nullptr)
    {
        // The kept properties point into this component: they go with it.
        props->RemoveObserver(GROUP, "Color", &s_OnColorChanged, this);
        props->RemoveObserver(GROUP, "Size", &s_OnSizeChanged, this);
        for (const char* name : {"Shape", "Color", "Size"})
            props->RemoveProperty(GROUP, name);
    }
    weComponent::Release();
    if (m_shape)
    {
        m_shape->SetParent(nullptr); // out of the scene that holds it before it goes
        // Only a pointer to the own shape is cleared; a node given through SetNode stays set.
        if (m_node == m_shape.get()) m_node = nullptr;
        m_shape.reset();
    }
}

void dedCoShape::ApplyColour()
{
    // Packed with alpha in the top byte, then red, green and blue: opaque red (255, 0, 0, 255)
    // becomes 0xFFFF0000.
    if (m_shape)
        m_shape->SetColour(uint32_t(m_colour.alpha) << 24 | uint32_t(m_colour.red) << 16 |
                           uint32_t(m_colour.green) << 8 | m_colour.blue);
}

bool dedCoShape::s_OnColorChanged(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dedCoShape*>(user);
    if (self && proposed)
    {
        self->m_colour = *static_cast<const mgColor*>(proposed);
        self->ApplyColour();
    }
    return true;
}

bool dedCoShape::s_OnSizeChanged(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dedCoShape*>(user);
    if (self && proposed)
        self->SetSize(*static_cast<const float*>(proposed));
    return true;
}

sgINode* dedCoShape::TakeNodeBack()
{
    if (m_shape && m_shape->GetParent())
        m_shape->SetParent(nullptr);
    return m_shape.get();
}

void dedCoShape::SetSize(float size)
{
    m_size = size;
    if (m_shape) m_shape->SetSize(size);
}

bool dedCoShape::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version))
        return false;
    // A block older than version 2 is read without shape data, and the members keep their values.
    if (stored >= 2)
    {
        uint32_t type = m_type;
        float size = m_shape ? m_shape->GetSize() : m_size;
        // The colour goes byte by byte, which fixes its order in the stream whatever the layout of
        // mgColor. Type and size pass through locals, so a read that fails here leaves those two
        // members unchanged.
        if (stream.Serialize(&type, sizeof type, 1) != 1 || stream.Serialize(&m_colour.blue, 1, 1) != 1 ||
            stream.Serialize(&m_colour.green, 1, 1) != 1 || stream.Serialize(&m_colour.red, 1, 1) != 1 ||
            stream.Serialize(&m_colour.alpha, 1, 1) != 1 || stream.Serialize(&size, sizeof size, 1) != 1)
            return false;
        if (stream.GetDirection() == kxSTREAM_READ)
        {
            m_type = type; // the node keeps the type it was made with
            ApplyColour();
            SetSize(size);
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}
