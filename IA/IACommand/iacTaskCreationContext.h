#pragma once
// What the AI hands to everything it creates by name (commands, tasks, actors, the navigation layer):
// the simulation manager and the entity list that the AI manager was initialised with, and the
// simulation's command and task factories and actor manager taken from that simulation manager once,
// so that creators reach them without knowing the whole simulation. The AI manager owns it; the
// others keep a pointer to it.
class sacActorManager;
class sbCommandFactory;
class sbTaskFactory;
class swSimuManager;

struct iacTaskCreationContext
{
    swSimuManager* simu = nullptr;
    void* world = nullptr; // the entity list
    sbCommandFactory* commands = nullptr;
    sbTaskFactory* tasks = nullptr;
    sacActorManager* actors = nullptr;
};
