// Axes of a Kelvo space: their arrows, reorientation, reflection and the
// search for the direction that follows a metadata key.
#include "kspace_fixtures.h"

#include "core/utils/ClusterSVD.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/ClusterView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace
{
void expect_direction(const glm::vec3 &d, glm::vec3 e)
{
	EXPECT_NEAR(d.x, e.x, 1e-6);
	EXPECT_NEAR(d.y, e.y, 1e-6);
	EXPECT_NEAR(d.z, e.z, 1e-6);
}
}

TEST(Axes, ArrowsStartAtTheReferenceAndTurnFlipAndReturn)
{
	PentamerSpace p;
	KelvoSpaceItem *root = p.space(kelvo::Torsions);
	Axes *axes = root->createReference(p.polymer("D"));
	ClusterSVD *cluster = root->cluster();
	int d = 4, e = 3;  // rows of D and E: the table lists H to D
	ASSERT_EQ(root->data()->objects()[d], p.polymer("D"));
	ASSERT_EQ(root->data()->objects()[e], p.polymer("E"));

	// Twelve vertices, four per arrow, from the reference's point.
	ASSERT_EQ(axes->vertexArray().size(), 12u);
	ASSERT_EQ(axes->indexArray().size(), 18u);
	glm::vec3 o = cluster->pointForDisplay(d);
	for (int k = 0; k < 3; k++)
	{
		glm::vec3 w(0.f);
		w[k] = 1;
		cluster->reweight(w);
		expect_direction(axes->vertexArray()[4 * k].position, o);
		expect_direction(axes->vertexArray()[4 * k + 1].position, o + w);
		expect_direction(axes->vertexArray()[4 * k + 3].normal, w);
		EXPECT_EQ(axes->vertexArray()[4 * k + 2].tex, glm::vec2(0.5, 0));
	}

	EXPECT_EQ(axes->titleForAxis(-1), "");
	// No axis current: all targets go, all unit directions stay.
	axes->reorient(-1, p.polymer("E"));
	for (int k = 0; k < 3; k++)
	{
		EXPECT_EQ(axes->target(k), nullptr);
		EXPECT_FALSE(axes->changed(k));
	}

	axes->reflect(0);
	expect_direction(axes->direction(0), glm::vec3(-1, 0, 0));
	EXPECT_FALSE(axes->changed(0));

	axes->reorient(1, p.polymer("E"));
	glm::vec3 to = cluster->point(e) - cluster->point(d);
	expect_direction(axes->direction(1), glm::normalize(to));
	EXPECT_TRUE(axes->changed(1));
	expect_direction(axes->direction(0), glm::vec3(1, 0, 0));

	// A click on the second arrow makes it current; a hover does not.
	axes->interacted(2, true, true);
	EXPECT_EQ(axes->currentAxis(), -1);
	axes->interacted(1, false, true);
	EXPECT_EQ(axes->currentAxis(), 1);
	EXPECT_EQ(axes->titleForAxis(-1), "Reference " + p.polymer("D")->id() +
	                                      " axis to target " +
	                                      p.polymer("E")->id());
	EXPECT_EQ(axes->titleForAxis(2), "Reference " + p.polymer("D")->id() +
	                                     " PCA axis 2");
	int ref = -2, target = -2;
	axes->indicesOfObjectsPointedAt(ref, target, -1);
	EXPECT_EQ(ref, d);
	EXPECT_EQ(target, e);

	axes->buttonPressed("reset", nullptr);
	expect_direction(axes->direction(1), glm::vec3(0, 1, 0));
	EXPECT_FALSE(axes->changed(1));

	// A target outside the space leaves the unit direction.
	Polymer stranger("elsewhere", "Z", "", nullptr);
	axes->reorient(1, &stranger);
	expect_direction(axes->direction(1), glm::vec3(0, 1, 0));

	// Pick identities sit in extra.w, one per arrow.
	axes->reindex();
	EXPECT_EQ(axes->vertexArray()[5].extra.w, 2.f);
}

TEST(Axes, TheSearchFindsTheDirectionThatFollowsTheKeyThroughMainThreadJobs)
{
	PentamerSpace p;
	KelvoSpaceItem *root = p.space(kelvo::Torsions);
	Axes *axes = root->createReference(p.polymer("D"));
	ClusterSVD *cluster = root->cluster();
	const std::vector<HasMetadata *> &objects = root->data()->objects();

	// The key holds each molecule's own place on the second shown axis.
	for (size_t i = 0; i < objects.size(); i++)
	{
		KeyValues row;
		row["instance"] = Value(objects[i]->id());
		row["along"] = Value(cluster->point((int)i).y);
		p.table.addKeyValues(row, true);
	}
	Metadata::setMaster(&p.table);

	axes->setCurrentAxis(0);
	testing::internal::CaptureStdout();
	axes->backgroundPrioritise("along");
	axes->stop();
	std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_NE(printed.find("Prioritising direction against along"),
	          std::string::npos);

	// Nothing of the arrows changed off the main thread.
	expect_direction(axes->direction(0), glm::vec3(1, 0, 0));
	EXPECT_FALSE(axes->changed(0));
	axes->doJobs();
	EXPECT_TRUE(axes->changed(0));
	EXPECT_LE(axes->lastCorrelation(), -0.99);

	glm::vec3 u = axes->direction(0);
	EXPECT_NEAR(glm::length(u), 1, 1e-5);
	std::vector<float> along = root->data()->numbersForKey("along");
	double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
	for (size_t i = 0; i < objects.size(); i++)
	{
		double x = glm::dot(u, cluster->point((int)i)), y = along[i];
		n++;
		sx += x;
		sy += y;
		sxx += x * x;
		syy += y * y;
		sxy += x * y;
	}
	double r = (n * sxy - sx * sy) /
	           std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
	EXPECT_GE(std::fabs(r), 0.99);

	// A key nobody holds scores 0 everywhere; the first trial is the unit
	// start itself, never the zero vector.
	axes->backgroundPrioritise("nobody");
	axes->stop();
	axes->doJobs();
	EXPECT_EQ(axes->lastCorrelation(), 0.f);
	glm::vec3 w = axes->direction(0);
	EXPECT_TRUE(std::isfinite(w.x + w.y + w.z));
	EXPECT_NEAR(glm::length(w), 1, 1e-5);

	// A search while no arrow is current moves none.
	axes->setCurrentAxis(-1);
	glm::vec3 before = axes->direction(0);
	axes->backgroundPrioritise("along");
	axes->stop();
	axes->doJobs();
	expect_direction(axes->direction(0), before);
	Metadata::setMaster(nullptr);
}

TEST(Axes, ANewSearchWaitsForTheRunningOne)
{
	PentamerSpace p;
	KelvoSpaceItem *root = p.space(kelvo::Torsions);
	Axes *axes = root->createReference(p.polymer("D"));
	Metadata::setMaster(&p.table);
	axes->setCurrentAxis(1);
	testing::internal::CaptureStdout();
	axes->backgroundPrioritise("a");
	axes->backgroundPrioritise("b");
	EXPECT_TRUE(axes->searching());
	axes->stop();
	EXPECT_FALSE(axes->searching());
	std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_LT(printed.find("against a"), printed.find("against b"));
	axes->doJobs();
	Metadata::setMaster(nullptr);
}

TEST(ClusterView, PointsFollowTheLayoutAndCarryTheirMoleculesSelection)
{
	PentamerSpace p;
	KelvoSpaceItem *root = p.space(kelvo::Torsions);
	ClusterView *view = root->view();
	ASSERT_EQ(view->pointCount(), 5u);
	for (int i = 0; i < 5; i++)
	{
		glm::vec3 q = root->cluster()->pointForDisplay(i);
		EXPECT_EQ(view->point(i).position, q);
		EXPECT_EQ(view->point(i).tex, glm::vec2(8, 0));
		EXPECT_EQ(view->point(i).color, glm::vec4(0, 0, 0, 1));
		EXPECT_EQ(view->molecule(i), root->data()->objects()[i]);
	}
	view->reindex();
	EXPECT_FLOAT_EQ(view->point(3).extra.x, 4.5f);

	view->selected(1, false);
	view->selected(3, false);
	view->selected(3, true);
	view->selected(4, true);  // inverse over an unselected one
	EXPECT_EQ(view->selectedMembers(),
	          std::vector<HasMetadata *>{root->data()->objects()[1]});
	view->applySelected();
	EXPECT_EQ(view->point(1).color, glm::vec4(1, 1, 0.1, 1));
	EXPECT_EQ(view->point(4).color, glm::vec4(0, 0, 0, 1));
	view->deselect();
	EXPECT_TRUE(view->selectedMembers().empty());

	// Two icon rules on one molecule: the later icon, listed under both.
	p.note("D", "ligand", "yes");
	p.note("E", "ligand", "no");
	Metadata::setMaster(&p.table);
	Rule any(Rule::ChangeIcon), yes(Rule::ChangeIcon);
	any.header = yes.header = "ligand";
	yes.headervalue = "yes";
	yes.assigned = false;
	any.point_type = 3;
	yes.point_type = 5;
	view->applyRule(any);
	view->applyRule(yes);
	int d = 4;
	EXPECT_EQ(view->icon(d), 5);
	EXPECT_EQ(view->icon(3), 3);
	EXPECT_EQ(view->icon(0), 0);
	EXPECT_EQ(view->membersForRule(&any).size(), 2u);
	EXPECT_EQ(view->membersForRule(&yes),
	          std::vector<HasMetadata *>{p.polymer("D")});
	view->reset();
	EXPECT_EQ(view->icon(d), 0);
	Metadata::setMaster(nullptr);

	// No molecules, no points, nothing to hit.
	ClusterView empty;
	empty.makePoints();
	EXPECT_EQ(empty.pointCount(), 0u);
	empty.interacted(0, false, true);
	EXPECT_EQ(empty.label(), nullptr);
}
