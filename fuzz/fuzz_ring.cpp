// Ring-programme files: read as a template, then the template's fit is
// driven as a ring programme drives it (amplitude and offset from two ring
// torsions) and scored.
#include "fuzz_common.h"

#include "core/engine/RingProgrammer.h"
#include "core/engine/SpecialTable.h"

#include <memory>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::enter_source_dir();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string path = fuzz::write_input(data, size, "json");

	std::unique_ptr<RingProgrammer> programmer;
	try
	{
		programmer.reset(RingProgrammer::readFile(path));
	}
	catch (const std::runtime_error &)
	{
		return 0;
	}

	for (size_t i = 0; i < programmer->paramSpecs.size(); i++)
	{
		float value = 0;
		programmer->paramSpec((int)i, &value);
	}

	Cyclic fit = programmer->cyclic;
	SpecialTable table;
	const float torsions[][2] = {{-71.4f, 0.f}, {-85.44f, 21.29f},
	                             {-1e30f, 1e30f}};
	for (const auto &t : torsions)
	{
		float amp = 0, off = 0;
		table.toAmpOffset(t[0], t[1], &amp, &off);
		fit.amplitude = amp;
		fit.phaseOffset = off;
		fit.updateCurve();
		fit.score();
		fit.lengths();
		fit.angles();
	}

	std::vector<float> job(fit.parameterCount(), 1.f);
	fit.startParams = fit.params;
	int ticket = fit.sendJob(job);
	fit.getResult(&ticket);
	return 0;
}
