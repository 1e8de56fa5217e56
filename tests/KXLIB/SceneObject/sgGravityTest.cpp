// The gravity node: its force read from a force file, and its direction kept along the node's z axis,
// 1.6 units long.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class sgGravityTest : public kxFileTestFolder
{
protected:
    // The three fields are 4 bytes each, so the default keep of 12 writes the whole file and a
    // smaller one cuts its end off. Keep must not go above 12, because that many bytes are copied
    // straight from the stream's buffer.
    static void WriteForce(const std::string& path, uint32_t version, float spare, float strength, size_t keep = 12)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(out.Move(version) && out.Move(spare) && out.Move(strength));
        WriteFile(path, std::string(reinterpret_cast<const char*>(out.GetBuffer()), keep));
    }
};
} // namespace

TEST_F(sgGravityTest, AGravityFileGivesTheForceItsStrengthAndBadFilesAreReported)
{
    WriteForce("pull.gravity", 100, 4.0f, 2.5f);
    sgGravity gravity(kxString("pull.gravity"));
    ASSERT_NE(gravity.GetForce(), nullptr);
    EXPECT_FLOAT_EQ(gravity.GetForce()->m_strength, 2.5f);
    EXPECT_FLOAT_EQ(gravity.GetForce()->m_spare, 4.0f);
    EXPECT_TRUE(gravity.IsKindOf(sgCLASS_FORCE_FIELD));
    EXPECT_EQ(gravity.GetClassId(), sgCLASS_GRAVITY);

    struct Case
    {
        const char* name;
        bool write;
        const char* report;
    };
    // Keeping 8 of the 12 bytes leaves the version and the spare value but drops the strength, so
    // the file opens and then runs out.
    WriteForce("short.gravity", 100, 0.0f, 3.0f, 8);
    for (const Case& c : {Case{"none.gravity", false, "failed to open file <none.gravity>"},
                          Case{"short.gravity", true, "Gravity file <short.gravity> is cut short"}})
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case starts the count of reports at none.
        kxErrorCapture capture({kxERR_ASSERT});
        sgGravity bad(false);
        EXPECT_FALSE(bad.Load(kxString(c.name)));
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].text, c.report);
    }
}

TEST_F(sgGravityTest, TheForcePushesAlongTheNodesZAxisOnePointSixLong)
{
    sgGravity gravity(true);
    ASSERT_NE(gravity.GetForce(), nullptr);
    mmMatrix44 turned;
    turned.SetRotationX(3.14159265f / 2.0f); // z turns onto y (or -y)
    // The translation must not leak into the direction, which would then show the 5, 6 and 7.
    turned.SetTranslation(mmPnt3<float>(5.0f, 6.0f, 7.0f));
    gravity.SetLocalMatrix(turned);
    gravity.UpdateWorldMatrix();
    const mmPnt3<float>& d = gravity.GetForce()->m_direction;
    EXPECT_NEAR(d.x, 0.0f, 1e-5f);
    // The absolute value accepts either sense of the quarter turn.
    EXPECT_NEAR(std::fabs(d.y), 1.6f, 1e-5f);
    EXPECT_NEAR(d.z, 0.0f, 1e-5f);

    mmPnt3<float> position(1.0f, 1.0f, 1.0f), previous;
    gravity.GetForce()->m_strength = 2.0f;
    gravity.GetForce()->Apply(position, previous);
    // Apply moves the position by strength times direction: 1 + 2 * 1.6 = 4.2, or -2.2 if the axis
    // turned onto -y.
    EXPECT_NEAR(position.y, 1.0f + 2.0f * d.y, 1e-5f);
}
