// Restraint dictionaries of the monomer-library layout, read into a
// dictionary of their own as a user's ligand file is.
#include "fuzz_common.h"

#include "core/atoms/GeometryTable.h"
#include "core/files/CifFile.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::enter_source_dir();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string path = fuzz::write_input(data, size, "cif");

	try
	{
		GeometryTable table;
		CifFile::readDictionary(path, &table);
	}
	catch (const std::runtime_error &)
	{
	}
	return 0;
}
