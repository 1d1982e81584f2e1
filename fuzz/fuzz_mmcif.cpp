// mmCIF files: coordinates and reflection loops, glanced at, read, the
// atoms handed out and the reflections put on a reflection grid.
#include "fuzz_common.h"
#include "fuzz_grid.h"

#include "core/atoms/AtomContent.h"
#include "core/files/CifFile.h"

#include <memory>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::enter_source_dir();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string path = fuzz::write_input(data, size, "cif");

	CifFile(path).cursoryLook();

	try
	{
		CifFile file(path);
		file.parse();
		if (file.atomCount() > 0)
		{
			std::unique_ptr<AtomContent> content(file.atoms());
		}
		fuzz::grid_from_reflections(file);
	}
	catch (const std::runtime_error &)
	{
	}
	return 0;
}
