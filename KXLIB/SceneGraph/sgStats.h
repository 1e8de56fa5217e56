#pragma once
// The sink of a scene's statistics records, which the statistics action fills. So far it holds no
// record: the records come with the statistics of the scene's node classes.
class sgStats
{
public:
    virtual ~sgStats() = default;
};
