// The motion an axis stands for: the weighted differences of the data set
// along the displayed axes, summed by the direction's components; the zero
// direction (no axis chosen) gives zero everywhere. Every space's data set
// carries the axis hooks of its kind.
#include "kspace_fixtures.h"

#include "core/data/PositionData.h"
#include "core/data/TorsionData.h"
#include "core/utils/ClusterSVD.h"
#include "scenes/kspace/AxisRequests.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(AxisRequests, AVectorIsTheDirectionsSumOfTheDisplayedAxesDifferences)
{
	PentamerSpace p;
	for (kelvo::ConfType kind : {kelvo::Torsions, kelvo::Positions})
	{
		KelvoSpaceItem *root = p.space(kind);
		ClusterSVD *cluster = root->cluster();
		ASSERT_NE(cluster, nullptr);
		cluster->changeLastAxis(4);  // (1, 2, 4) on display
		ObjectData *data = root->data();
		ASSERT_TRUE(data->editMenuHook) << kind;
		ASSERT_TRUE(data->requestHook) << kind;

		// One unit along each displayed slot, and a mixture.
		std::vector<std::vector<float>> slots;
		for (int k = 0; k < 3; k++)
		{
			glm::vec3 d(0.f);
			d[k] = 1;
			std::vector<float> flat;
			if (kind == kelvo::Torsions)
			{
				TorsionData *t = dynamic_cast<TorsionData *>(data);
				for (const Angular &a : vectorFrom<Angular, ClusterSVD,
				     TorsionData>(d, cluster, t))
				{
					flat.push_back(a.value);
				}
				std::vector<Angular> direct = t->weightedDifferences(
				    cluster->weights((int)cluster->axis(k)));
				ASSERT_EQ(direct.size(), flat.size());
				for (size_t j = 0; j < flat.size(); j++)
				{
					ASSERT_NEAR(flat[j], direct[j].value, 1e-4) << j;
				}
			}
			else
			{
				PositionData *q = dynamic_cast<PositionData *>(data);
				for (const Posular &m : vectorFrom<Posular, ClusterSVD,
				     PositionData>(d, cluster, q))
				{
					flat.insert(flat.end(), {m.x, m.y, m.z});
				}
			}
			ASSERT_FALSE(flat.empty());
			slots.push_back(flat);
		}

		glm::vec3 mix(0.5f, -2.f, 0.f);
		glm::vec3 zero(0.f);
		std::vector<float> mixed, none;
		if (kind == kelvo::Torsions)
		{
			TorsionData *t = dynamic_cast<TorsionData *>(data);
			for (const Angular &a : vectorFrom<Angular, ClusterSVD,
			     TorsionData>(mix, cluster, t))
			{
				mixed.push_back(a.value);
			}
			for (const Angular &a : vectorFrom<Angular, ClusterSVD,
			     TorsionData>(zero, cluster, t))
			{
				none.push_back(a.value);
			}
			EXPECT_EQ(mixed.size(), t->headers.size());
		}
		else
		{
			PositionData *q = dynamic_cast<PositionData *>(data);
			for (const Posular &m : vectorFrom<Posular, ClusterSVD,
			     PositionData>(mix, cluster, q))
			{
				mixed.insert(mixed.end(), {m.x, m.y, m.z});
			}
			for (const Posular &m : vectorFrom<Posular, ClusterSVD,
			     PositionData>(zero, cluster, q))
			{
				none.insert(none.end(), {m.x, m.y, m.z});
			}
		}
		ASSERT_EQ(mixed.size(), slots[0].size());
		ASSERT_EQ(none.size(), slots[0].size());
		bool moves = false;
		for (size_t j = 0; j < mixed.size(); j++)
		{
			float expected = 0.5f * slots[0][j] - 2.f * slots[1][j];
			EXPECT_NEAR(mixed[j], expected, 1e-3 + 1e-4 * std::fabs(expected));
			EXPECT_EQ(none[j], 0.f);
			moves = moves || std::fabs(mixed[j]) > 1e-3;
		}
		EXPECT_TRUE(moves);
	}

	// A group made from a space carries the hooks of its kind too.
	KelvoSpaceItem *root = p.space(kelvo::BFactors);
	EXPECT_TRUE(root->data()->editMenuHook);
	std::vector<HasMetadata *> two = {root->data()->objects()[0],
	                                  root->data()->objects()[1]};
	KelvoSpaceItem *child = root->newFrom(two, "two");
	EXPECT_TRUE(child->data()->editMenuHook);
	EXPECT_TRUE(child->data()->requestHook);
	child->data()->doRequest(nullptr, "explore_axis");
}
