#pragma once
// Collects statistics records of the visited nodes into a sink.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include <memory>

class sgStats;

class sgActionStats : public sgIActionDepthFirst
{
public:
    explicit sgActionStats(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
    void SetSink(const std::shared_ptr<sgStats>& value) { m_sink = value; } // the records' sink
    const std::shared_ptr<sgStats>& GetSink() const { return m_sink; }

private:
    std::shared_ptr<sgStats> m_sink;
};
