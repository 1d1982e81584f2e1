// The state file "kelvo.json", restored into the one environment as the
// program does at start, and saved again when it loads.
#include "fuzz_common.h"

#include "core/files/Environment.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::enter_source_dir();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string path = fuzz::write_input(data, size, "json");
	Environment &env = Environment::environment();
	try
	{
		env.load(path);
	}
	catch (const std::runtime_error &)
	{
		return 0;
	}
	try
	{
		// Whatever loads saves again, or says why not.
		env.save(fuzz::scratch_dir() + "/saved.json", true);
	}
	catch (const std::runtime_error &)
	{
	}
	env.clear();
	return 0;
}
