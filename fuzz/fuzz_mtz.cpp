// MTZ reflection files: glanced at, read, and the reflections put on a
// reflection grid.
#include "fuzz_common.h"
#include "fuzz_grid.h"

#include "core/files/MtzFile.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::enter_source_dir();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string path = fuzz::write_input(data, size, "mtz");

	MtzFile(path).cursoryLook();

	try
	{
		MtzFile file(path);
		file.parse();
		fuzz::grid_from_reflections(file);
	}
	catch (const std::runtime_error &)
	{
	}
	return 0;
}
