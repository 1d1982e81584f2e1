// The proton network of one coordinate file (PDB or mmCIF) in its own
// space group and cell, kept with the file whose atoms it reads.
#ifndef KELVO_HNET_NETWORK_FROM_FILE_H
#define KELVO_HNET_NETWORK_FROM_FILE_H

#include <atomic>
#include <memory>
#include <string>

class File;
class Network;

struct FileNetwork
{
	FileNetwork();
	FileNetwork(FileNetwork &&);
	FileNetwork &operator=(FileNetwork &&);
	~FileNetwork();

	/* declared after the file, so freed before it: its probes point into
	 * the file's atoms */
	std::unique_ptr<File> file;
	std::unique_ptr<Network> network;
	/** Reading and building, in milliseconds. */
	double milliseconds = 0;
};

/** Reads the file and builds its network. Throws std::runtime_error for a
 *  file that cannot be read or holds no atoms, and when `stop` is set
 *  before the building is done. */
FileNetwork network_from_file(std::string const &path,
                              const std::atomic<bool> *stop = nullptr);

#endif
