/*
 * Builds animated entities that tests can drive frame by frame. Set-up empties the shared motion
 * bank and writes the motion files, then Actor() gives an entity a position, a play list and a
 * player, binds the player to the other two and hands it the tag table. The fixture owns the
 * components it gives, so the plain pointers in sanTestActor are good until TearDown.
 */
#pragma once
// Shared fixture of the animation tests: animated entities (entity position, play list, player) with
// a tag table, the motion files they play, made in code below the test's folder, and frame records.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geMotionManager.h"
#include "SIMU/SimuAnim/sanCoAnimPlayList.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "tests/KXLIB/Motion/motTestMotion.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <memory>

struct sanTestActor
{
    weEntity* entity;
    sbCoEntityPosition* position;
    sanCoAnimPlayList* list;
    sanCoAnimPlayer* player;
};

inline cglSFrameInfo sanTestFrame(float dt)
{
    cglSFrameInfo frame{};
    frame.dt = dt;
    frame.step = dt;
    frame.clockScale = 1.0f;
    return frame;
}

inline sanSAnimDscr sanTestDscr(const char* tag, const char* file, uint32_t flags, uint8_t rootMotion)
{
    sanSAnimDscr d;
    d.tag = tag;
    d.file = file;
    d.flags = flags;
    d.rootMotion = rootMotion;
    return d;
}

class sanAnimFixture : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        // The bank is reached through a static call and outlives a test, so motions left by an
        // earlier test must go before the files are written anew.
        geMotionManager::GetMotionBank().Clear();
        // walk: 1 s, the root bone 100 cm forward (-y); run: a 0.5 s loop, 50 cm forward; wait: still.
        motTestWrite("Data/Gfx/Anim/Char/walk.anim", motTestLine(30, {0, 0, 0}, {0, -100, 0}));
        motTestWrite("Data/Gfx/Anim/Char/run.anim", motTestLine(15, {0, 0, 0}, {0, -50, 0}));
        motTestWrite("Data/Gfx/Anim/Char/wait.anim", motTestLine(15, {0, 0, 0}, {0, 0, 0}));
    }
    void TearDown() override
    {
        // Components were initialised with their entity and its property set, so they go before
        // the base fixture takes its world down.
        components.clear();
        geMotionManager::GetMotionBank().Clear();
        sbSpatialFixture::TearDown();
    }

    // The entity gets a plain pointer and the components list keeps ownership. Init runs first, so
    // the entity is never handed a component that is not set up.
    template <class C> C* Give(weEntity* e, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), id);
        e->AddComponent(c.get());
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }

    // WALK and STEPINPLACE play the same file and differ in root motion alone; GHOST names a
    // motion that set-up does not write.
    static kxVector<sanSAnimDscr> Tags()
    {
        kxVector<sanSAnimDscr> tags;
        tags.push_back(sanTestDscr("WAIT1", "Char\\wait", 0, 0));
        tags.push_back(sanTestDscr("WALK", "Char\\walk", 0, 1));
        tags.push_back(sanTestDscr("RUN", "Char\\run", 2, 1));
        tags.push_back(sanTestDscr("STEPINPLACE", "Char\\walk", 0, 0));
        tags.push_back(sanTestDscr("GHOST", "Char\\none", 0, 0));
        return tags;
    }

    sanTestActor Actor(uint16_t type, const sbSPosition& pose)
    {
        sanTestActor a{};
        a.position = MakePositioned(type, pose, &a.entity);
        a.list = Give<sanCoAnimPlayList>(a.entity, weCOMP_SAN_ANIM_PLAY_LIST);
        a.player = Give<sanCoAnimPlayer>(a.entity, weCOMP_SAN_ANIM_PLAYER);
        a.player->Bind(a.list, a.position);
        a.player->SetAnimTags(Tags());
        return a;
    }

    static mmPnt3<float> Where(const sanTestActor& a)
    {
        sbSPosition pose;
        a.position->GetPosition(pose);
        return pose.position;
    }
};
