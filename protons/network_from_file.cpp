/*
 * Opens a coordinate file, parses it, refuses one without atoms, and builds the network from the
 * file's atoms, space group and cell, in that order. The time taken covers all these steps.
 */
#include "protons/network_from_file.h"

#include "core/atoms/AtomGroup.h"
#include "core/files/File.h"
#include "protons/Network.h"

#include <chrono>
#include <stdexcept>

// Defaulted here and not in the header because the unique_ptr members need the full File and
// Network types to free what they hold.
FileNetwork::FileNetwork() = default;
FileNetwork::FileNetwork(FileNetwork &&) = default;
FileNetwork &FileNetwork::operator=(FileNetwork &&) = default;

FileNetwork::~FileNetwork()
{
	network.reset();
	file.reset();
}

FileNetwork network_from_file(std::string const &path,
                              const std::atomic<bool> *stop)
{
	auto start = std::chrono::steady_clock::now();
	FileNetwork made;
	made.file.reset(File::openUnknown(path));
	if (!made.file)
	{
		throw std::runtime_error("No reader knows the kind of " + path);
	}
	made.file->parse();
	if (made.file->macroAtomGroup().size() == 0)
	{
		throw std::runtime_error("Found no atoms in " + path);
	}

	NetworkOptions options;
	options.stop = stop;
	// The network is given the address of the atom group inside the heap-held File, so moving the
	// FileNetwork does not disturb it.
	made.network.reset(new Network(&made.file->macroAtomGroup(),
	                               made.file->spaceGroupName(),
	                               made.file->unitCell(), options));
	made.milliseconds = std::chrono::duration<double, std::milli>(
	    std::chrono::steady_clock::now() - start).count();
	return made;
}
