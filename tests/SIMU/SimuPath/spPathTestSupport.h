#pragma once
// Shared fixture of the path tests: a small level drawn as a picture of human sectors (one character
// a cell: '.' no sector, '1'..'9' and 'a'..'z' sectors 1..35), with a portal between every two side
// neighbours of different sectors, passages open between every two neighbours that both have a
// sector, and its sectors marked valid; the path manager over it with its route graph built; and
// firemen with their path components.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

inline int32_t spSectorOf(char c)
{
    if (c >= '1' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return 10 + (c - 'a');
    return 0;
}

inline sbSPosition spPose(float x, float y)
{
    sbSPosition p;
    p.x = x;
    p.y = y;
    p.position = mmPnt3<float>(x, y, 0.0f);
    p.heading = 3.14159265f / 2.0f; // the path heading 0
    p.rotation.z = p.heading;
    return p;
}

// Centre of a cell in world units.
inline mmPnt3<float> spCentre(int32_t x, int32_t y)
{
    return mmPnt3<float>(x * 100.0f + 50.0f, y * 100.0f + 50.0f, 0.0f);
}

class spPathFixture : public weWorldFixture
{
protected:
    void TearDown() override
    {
        if (manager)
        {
            for (auto& entity : entities)
                manager->DestroyComponents(entity.get());
            manager->LevelRelease(0);
            manager->Release();
            manager.reset();
        }
        components.clear(); // other managers' components the tests made
        entities.clear();
        positions.clear();
        models.clear();
        templates.clear();
        grid.reset();
        weWorldFixture::TearDown();
    }

    // The level of the picture (rows from y = 0); every row has the same length.
    void BuildLevel(const std::vector<std::string>& rows, bool autoPortals = true)
    {
        const int32_t h = static_cast<int32_t>(rows.size());
        const int32_t w = static_cast<int32_t>(rows[0].size());
        BuildLevel(w, h, [&rows](int32_t x, int32_t y) { return spSectorOf(rows[size_t(y)][size_t(x)]); },
                   autoPortals);
    }

    // A level of w x h cells whose human sector numbers come from sectorOf(x, y).
    template <class F>
    void BuildLevel(int32_t w, int32_t h, F sectorOf, bool autoPortals = true)
    {
        grid = std::make_unique<sbGridManager>();
        ASSERT_TRUE(grid->Init(w, h));
        sbSectorManager& sectors = grid->GetSectorManager();
        sbSectorGroupInfo* people = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE);
        int32_t top = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                const int32_t s = sectorOf(x, y);
                grid->GetCell(x, y)->humanSector = static_cast<uint16_t>(s);
                grid->GetCell(x, y)->flags = 0; // no blocked border: the pictures draw their own
                top = std::max(top, s);
            }
        people->GetSectors().resize(size_t(top) + 1);
        for (int32_t x = 0; x < w && autoPortals; ++x)
            for (int32_t y = 0; y < h; ++y)
            {
                const uint16_t s = grid->GetCell(x, y)->humanSector;
                if (!s)
                    continue;
                if (x + 1 < w && grid->GetCell(x + 1, y)->humanSector && grid->GetCell(x + 1, y)->humanSector != s)
                    AddPortal(x, y, x + 1, y);
                if (y + 1 < h && grid->GetCell(x, y + 1)->humanSector && grid->GetCell(x, y + 1)->humanSector != s)
                    AddPortal(x, y, x, y + 1);
            }
        OpenPassages();
        MarkValid();
    }

    // Writing the sectors marks them valid, as a level's data does.
    void MarkValid()
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(grid->GetSectorManager().Serialize(out, 0));
    }

    void AddPortal(int32_t ax, int32_t ay, int32_t bx, int32_t by)
    {
        auto* p = new sbPortal();
        p->ax = uint16_t(ax);
        p->ay = uint16_t(ay);
        p->bx = uint16_t(bx);
        p->by = uint16_t(by);
        p->cellA = grid->GetCell(ax, ay);
        p->cellB = grid->GetCell(bx, by);
        grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE)->GetPortals().push_back(p);
    }

    // Every move between two cells that both have a sector is open, every other one closed.
    void OpenPassages()
    {
        sbSectorGroupInfo* people = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE);
        auto& masks = people->GetPassageMasks();
        const auto& codes = grid->GetSectorManager().GetNeighbourDirections();
        for (int32_t x = 0; x < grid->GetWidth(); ++x)
            for (int32_t y = 0; y < grid->GetHeight(); ++y)
            {
                uint8_t mask = 0;
                for (int32_t dx = -1; dx <= 1; ++dx)
                    for (int32_t dy = -1; dy <= 1; ++dy)
                    {
                        const sbCell* a = grid->GetCell(x, y);
                        const sbCell* b = grid->GetCell(x + dx, y + dy);
                        if ((dx || dy) && b && a->humanSector && b->humanSector)
                            mask |= uint8_t(1u << codes[dx + 1][dy + 1]);
                    }
                masks[size_t(x)][size_t(y)] = mask;
            }
    }

    // The path manager over the level, its route graph built as a level load does.
    void StartManager()
    {
        manager = std::make_unique<spPathManager>();
        manager->Create();
        ASSERT_TRUE(manager->LevelCreate(0, nullptr, grid.get()));
        kxStreamBin stream;
        stream.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(manager->LevelSerialize(0, stream, 0));
    }

    struct ClassValue
    {
        const char* group;
        const char* key;
        const char* value;
    };

    // An entity of the type with its path component, entered in the level; its class gives the
    // values (kept in a template set, as a class file's are).
    spCoPath* MakeWalker(uint16_t type = sbENTITY_FIREMAN, const std::vector<ClassValue>& values = {})
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetGroup(2);
        EXPECT_TRUE(entity->AssignUID(("walker" + std::to_string(entities.size())).c_str()));
        if (!values.empty())
        {
            auto set = std::make_unique<wpPropertySet>();
            for (const ClassValue& v : values)
            {
                wbF32Property* property = set->DeclareF32(v.group, v.key, nullptr, 0x10, "");
                kxString text(v.value);
                EXPECT_TRUE(property && property->FromString(&text)) << v.key;
            }
            entity->GetPropertySet()->SetTemplate(set.get());
            templates.push_back(std::move(set));
        }
        manager->CreateComponents(entity.get(), entity->GetPropertySet());
        manager->OnEntityEnterLevel(0, entity.get());
        auto* path = dynamic_cast<spCoPath*>(entity->GetComponent(weCOMP_SP_PATH));
        entities.push_back(std::move(entity));
        return path;
    }

    // A fire vehicle of sizeX x sizeY cells standing at a pose, its model's local box given or none.
    spCoPath* MakeTruck(uint16_t sizeX, uint16_t sizeY, const sbSPosition& pose, const mmAABB* modelBox = nullptr)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_FIREVEHICLE);
        entity->SetGroup(2);
        EXPECT_TRUE(entity->AssignUID(("truck" + std::to_string(entities.size())).c_str()));
        auto position = std::make_unique<sbCoEntityPosition>();
        position->Init(entity.get(), nullptr, weCOMP_SB_ENTITY_POSITION);
        position->Place(pose);
        position->SetRectSize(sizeX, sizeY);
        if (modelBox)
        {
            auto model = std::make_unique<sgGraphic>();
            model->SetBoundingBox(*modelBox);
            position->AttachNode(model.get());
            models.push_back(std::move(model));
        }
        entity->AddComponent(position.get());
        manager->CreateComponents(entity.get(), entity->GetPropertySet());
        manager->OnEntityEnterLevel(0, entity.get());
        auto* path = dynamic_cast<spCoPath*>(entity->GetComponent(weCOMP_SP_PATH));
        positions.push_back(std::move(position));
        entities.push_back(std::move(entity));
        return path;
    }

    // Gives every cell a vehicle sector and the listed cells the blocked flag, and redraws the
    // occupancy image the vehicle planning reads.
    void OpenForVehicles(const std::vector<std::pair<int32_t, int32_t>>& blocked = {})
    {
        for (int32_t y = 0; y < grid->GetHeight(); ++y)
            for (int32_t x = 0; x < grid->GetWidth(); ++x)
                grid->GetCell(x, y)->vehicleSector = 1;
        for (const auto& cell : blocked)
            grid->GetCell(cell.first, cell.second)->flags |= sbCELL_BLOCKED;
        for (int32_t y = 0; y < grid->GetHeight(); ++y)
            for (int32_t x = 0; x < grid->GetWidth(); ++x)
                grid->UpdatePixel(x, y);
    }

    // Asks for a walk from the centre of one cell to a point.
    void Request(spCoPath* path, int32_t sx, int32_t sy, const mmPnt3<float>& goal, float speed = 0.0f)
    {
        const mmPnt3<float> c = spCentre(sx, sy);
        path->SetRequest(spPose(c.x, c.y), goal, speed);
        manager->RequestPath(path);
    }

    cglSFrameInfo Step(float dt = 0.04f)
    {
        time += dt;
        cglSFrameInfo step{};
        step.dt = dt;
        step.step = dt;
        step.simulatedTime = time;
        return step;
    }

    // Runs steps until the path leaves state 0 (at most n); the number of steps run.
    int32_t Walk(spCoPath* path, int32_t n = 10000)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            const cglSFrameInfo step = Step();
            manager->Update(&step);
            if (path->GetPathState() != spPATH_LIVE)
                return i + 1;
        }
        return n;
    }

    std::unique_ptr<sbGridManager> grid;
    std::unique_ptr<spPathManager> manager;
    std::vector<std::unique_ptr<wpPropertySet>> templates; // outlive the entities
    std::vector<std::unique_ptr<weComponent>> components;
    std::vector<std::unique_ptr<sgGraphic>> models;
    std::vector<std::unique_ptr<sbCoEntityPosition>> positions;
    std::vector<std::unique_ptr<weEntity>> entities;
    float time = 0.0f;
};
