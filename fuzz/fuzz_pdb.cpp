// PDB coordinate files: glanced at, read, knotted with the standard
// dictionary and handed out as a model's atoms.
#include "fuzz_common.h"

#include "core/atoms/AtomContent.h"
#include "core/files/PdbFile.h"

#include <memory>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::enter_source_dir();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string path = fuzz::write_input(data, size, "pdb");

	PdbFile(path).cursoryLook();

	try
	{
		PdbFile file(path);
		file.parse();
		std::unique_ptr<AtomContent> content(file.atoms());
	}
	catch (const std::runtime_error &)
	{
		// A refused file is an answer.
	}
	return 0;
}
