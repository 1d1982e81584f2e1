// A refinement cycle takes the same course on any number of workers: a
// unit with several workers scores the points it sends at once (a starting
// simplex, a shrink) side by side, and must still end on the parameters
// and R factor of one at a time.
#include "refinement_runs.h"

#include "refinement/Unit.h"

#include <cmath>
#include <vector>

namespace
{
struct CycleEnd
{
	std::vector<float> parameters;
	float r = NAN;
};

CycleEnd cycle_on_workers(const SyntheticData &data, int workers)
{
	EntityRegistry entities;
	entities.add("ubiquitin", data.letters);
	Model model = Model::autoModel(data.model);
	populate(model, {{data.chain, "ubiquitin"}});
	model.setDataFile(data.mtz);
	Model *m = &model;
	const std::string name = model.name();
	Model::setLookup([m, name](const std::string &n) { return n == name ? m : nullptr; });
	CycleEnd cycle;
	{
		Refinement refinement;
		refinement.workers = workers;
		refinement.setModel(&model);
		refinement.loadDiffraction(data.mtz);
		refinement.setup();
		testing::internal::CaptureStdout();
		refinement.updateMap();
		refinement.play();
		testing::internal::GetCapturedStdout();
		cycle.parameters = refinement.infos().front().unit->currentParameters();
		cycle.r = refinement.lastR();
	}
	Model::setLookup(nullptr);
	return cycle;
}
}

TEST(RefinementWorkers, OneCycleOnOneAndEightWorkersEndsAlike)
{
	WorkingFolder folder("refine_workers");
	const std::string here = folder.path + "/inner";
	SyntheticData data = make_synthetic_data(data_file("1ubi.pdb"), here, 2.0, 20.0,
	                                         glm::dvec3(0.3, 0, 0.4), 46, 8);
	const CycleEnd one = cycle_on_workers(data, 1);
	const CycleEnd eight = cycle_on_workers(data, 8);
	ASSERT_FALSE(one.parameters.empty());
	EXPECT_EQ(one.parameters, eight.parameters);
	EXPECT_FALSE(std::isnan(one.r));
	EXPECT_EQ(one.r, eight.r);
}
