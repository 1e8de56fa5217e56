/*
 * Owns a rope until a model is bound, then hands it to the model's node and remembers where two
 * named dummies sit relative to that node. Setup publishes the rope's wave values by address;
 * binding keeps the same rope object, so those addresses stay good. The offsets are taken once, at
 * binding, and are not saved.
 */
#include "SIMU/SimuActor/sacUnitScout.h"

#include "GRAPHIC/GraphicElement/geRope.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/math/mmMatrix44.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"

namespace
{
const char* const kDummyNames[2] = {"dum_corde1", "dum_corde2"};

// Depth first, the start node included; the first match wins and case is ignored.
const sgINode* FindNamed(const sgINode* node, const char* name)
{
    if (!node) return nullptr;
    if (node->GetName().EqualsNoCase(name)) return node;
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        if (const sgINode* found = FindNamed(node->GetChild(i), name)) return found;
    return nullptr;
}
} // namespace

sacUnitScout::sacUnitScout() : m_ownedRope(std::make_unique<geRope>())
{
    m_rope = m_ownedRope.get();
}

// A bound rope belongs to the scene node; only an unbound one is deleted here (by m_ownedRope).
sacUnitScout::~sacUnitScout() = default;

void sacUnitScout::Setup(weEntity*, wpPropertySet* props)
{
    if (!props || !m_rope) return;
    props->DeclareF32("ROPE", "WaveNb", &m_rope->waveNb, 0x08, "");
    props->DeclareF32("ROPE", "WavePulse", &m_rope->wavePulse, 0x08, "");
    props->DeclareF32("ROPE", "WaveAmpl", &m_rope->waveAmpl, 0x08, "");
}

// Composes the local matrices between node and root, both excluded, so the model's own placement
// does not count. With pure translations, a dummy at (0, 0, 10) under a part at (5, 0, 200) gives
// (5, 0, 210).
mmPnt3<float> sacUnitScout::s_RestOffset(const sgINode* node, const sgINode* root)
{
    mmMatrix44 m;
    m.SetIdentity();
    for (const sgINode* at = node->GetParent(); at && at != root; at = at->GetParent())
        m.SetProduct(at->GetLocalMatrix(), m); // the nearer ancestor applies first
    mmPnt3<float> out;
    mmTransformPoint(out, m, node->GetLocalPosition());
    return out;
}

void sacUnitScout::BindToModel(sgINode* node)
{
    if (!node || node == m_node) return;
    // Offsets first: the rope itself is no dummy and must not be searched.
    for (int i = 0; i < 2; ++i)
    {
        const sgINode* dummy = FindNamed(node, kDummyNames[i]);
        m_hasOffset[i] = dummy != nullptr;
        m_offset[i] = dummy ? s_RestOffset(dummy, node) : mmPnt3<float>();
    }
    m_node = node;
    if (m_rope)
    {
        m_rope->SetParent(node);
        m_ownedRope.release(); // the scene node deletes its children
    }
}

// When the dummy was not found, out is left untouched.
bool sacUnitScout::GetRestOffset(RopeDummy which, mmPnt3<float>& out) const
{
    if (!m_hasOffset[which]) return false;
    out = m_offset[which];
    return true;
}

bool sacUnitScout::Serialize(kxStreamIO& stream)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}
