// The earlier point cloud of 1tii's pentamer draws the item's own cluster
// on the shared layout's axes, and inverts a cluster only once per layout.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "earlier_fixtures.h"
#include "core/utils/ClusterSVD.h"
#include "earlier/ClusterView.h"
#include "earlier/clusters.h"
#include "earlier/edition.h"

namespace
{
	// A torsion cluster that counts its inversions.
	class CountingCluster : public earlier::TorsionCluster
	{
	public:
		using earlier::TorsionCluster::TorsionCluster;

		void calculateInverse() override
		{
			inversions++;
			earlier::TorsionCluster::calculateInverse();
		}

		std::atomic<int> inversions{0};
	};

	glm::vec3 shown(KelvoSpaceItem *item, earlier::KelvoCluster *cluster, int i)
	{
		glm::vec3 p = cluster->point(i);
		item->cluster()->reweight(p);
		return p;
	}

	void expect_points_at(KelvoSpaceItem *item, earlier::ClusterView *cloud,
	                      const char *when)
	{
		earlier::KelvoCluster *mine = cloud->kelvoCluster();
		ASSERT_EQ(cloud->pointCount(), mine->rows()) << when;
		for (int i = 0; i < (int)cloud->pointCount(); i++)
		{
			glm::vec3 want = shown(item, mine, i);
			glm::vec3 got = cloud->vertexArray()[i].position;
			for (int k = 0; k < 3; k++)
			{
				EXPECT_NEAR(got[k], want[k], 1e-5) << when << ": point " << i;
			}
		}
	}
}

TEST(EarlierCloud, DrawsTheItemsOwnClusterOnTheSharedAxes)
{
	install_earlier_edition();
	{
		KeptEntityManager kept;
		PentamerSpace p;
		testing::internal::CaptureStdout();
		KelvoSpaceItem *root = p.space(kelvo::Torsions);
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_NE(out.find("Vertices: 5\n"), std::string::npos) << out;

		earlier::ClusterView *cloud =
		    dynamic_cast<earlier::ClusterView *>(root->view());
		ASSERT_NE(cloud, nullptr);
		earlier::TorsionCluster *mine =
		    dynamic_cast<earlier::TorsionCluster *>(cloud->kelvoCluster());
		ASSERT_NE(mine, nullptr);
		ASSERT_EQ(mine->rows(), 5u);
		expect_points_at(root, cloud, "laid out");

		// The attachment's inversion thread has inverted the own cluster.
		std::vector<Angular> first = mine->objectGroup().values(0);
		EXPECT_EQ(mine->mapVector(first).size(), mine->columns());

		// Its own layout, not the shared one: a column turned round turns
		// the points round.
		std::vector<float> before;
		for (int i = 0; i < 5; i++)
		{
			before.push_back(cloud->vertexArray()[i].position.x);
		}
		mine->reflectColumn(mine->axis(0));
		cloud->updatePoints();
		for (int i = 0; i < 5; i++)
		{
			EXPECT_NEAR(cloud->vertexArray()[i].position.x, -before[i], 1e-5) << i;
		}
		mine->reflectColumn(mine->axis(0));

		// Another axis chosen on the shared layout is shown from the own.
		root->cluster()->changeLastAxis(3);
		cloud->updatePoints();
		EXPECT_EQ(mine->axis(2), 3u);
		expect_points_at(root, cloud, "fourth axis shown");

		// Nothing puts a thread into the second slot: its waits return.
		cloud->wait();
		cloud->passiveWait();
		cloud->respond();
		EXPECT_FALSE(cloud->slot().occupied());
	}
	remove_earlier_edition();
}

TEST(EarlierCloud, InvertsAClusterOnlyWhenItWasLaidOutAgain)
{
	install_earlier_edition();
	{
		KeptEntityManager kept;
		PentamerSpace p;
		KelvoSpaceItem *root = p.space(kelvo::Torsions);
		earlier::ClusterView *cloud =
		    dynamic_cast<earlier::ClusterView *>(root->view());
		ASSERT_NE(cloud, nullptr);
		earlier::KelvoCluster *own = cloud->kelvoCluster();

		CountingCluster counting(
		    earlier::MetadataGroup(p.entity->makeTorsionDataGroup(false)));
		counting.cluster();
		cloud->setKelvoCluster(&counting);
		struct Step
		{
			bool relayout;
			int inversions;
		};
		const Step steps[] = {{false, 1}, {false, 1}, {true, 2}, {false, 2}};
		for (const Step &step : steps)
		{
			if (step.relayout)
			{
				counting.cluster();
			}
			cloud->additionalJobs();
			cloud->waitForInvert();
			EXPECT_EQ(counting.inversions.load(), step.inversions)
			    << "version " << counting.version();
		}
		cloud->setKelvoCluster(own);
	}
	remove_earlier_edition();
}
