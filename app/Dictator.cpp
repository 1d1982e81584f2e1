/*
 * Works through a growing list of text commands. The worker loop takes the next argument, splits
 * it at its first "=" and either hands it to the host as a command or loads it as a file. With
 * nothing left it sleeps on a condition variable until addArg or stop wakes it. Failures gather in
 * one list, from which "exit" sets the exit status. The host has to outlive this object, because
 * the destructor calls stop, which calls the host.
 */
#include "app/Dictator.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "app/CommandHost.h"
#include "app/Reporter.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"

std::map<std::string, std::string> Dictator::_commands;

void splitCommand(std::string argument, std::string *command,
                  std::string *value)
{
	// "load=a=b.pdb" gives "load" and "a=b.pdb". "load=" and plain "load" both leave the value
	// empty, so later code cannot tell them apart.
	size_t eq = argument.find('=');
	if (eq == std::string::npos)
	{
		*command = argument;
		value->clear();
		return;
	}
	*command = argument.substr(0, eq);
	*value = argument.substr(eq + 1);
}

void Dictator::makeCommands()
{
	// Filled once and shared. The table also decides which names sanityCheck accepts, so a new
	// command needs an entry here as well as a branch in processRequest.
	if (!_commands.empty())
	{
		return;
	}
	_commands["load"] = "Comma-separated list of files to load";
	_commands["exit"] = "Exit Kelvo";
	_commands["add"] = "Load metadata CSV file with 'model' or 'filename' column";
	_commands["environment"] = "Link to json file (usually kelvo.json) to "
	                           "restore Kelvo environment";
	_commands["automodel"] = "Auto-model atom coordinate files according to "
	                         "existing entities matching at least 80% sequence "
	                         "and default names";
	_commands["rescan"] = "Rescan existing models for existing entities "
	                      "matching at least 80% sequence and default names";
	_commands["get-files-native-app"] = "Load files from three directories up "
	                                    "in the Mac Kelvo app file";
	_commands["report"] = "Report various statistics on the existing "
	                      "environment. Useful for debugging.";
	_commands["export"] = "Export a model as a .pdb file";
	_commands["--help"] = "Displays available commands.";
	_commands["-h"] = "Displays available commands.";
	_commands["help"] = "Displays available commands.";
}

Dictator::Dictator(CommandHost *host, std::ostream &out)
: _host(host), _out(out)
{
	makeCommands();
}

Dictator::~Dictator()
{
	// The order matters: without the stop, the join would wait for a worker that may be asleep,
	// and the worker can only be deleted once the thread running its start method has ended.
	stop();
	wait();
	delete _worker;
}

void Dictator::setArgs(const std::vector<std::string> &args)
{
	std::lock_guard<std::mutex> lock(_mutex);
	_args = args;
}

std::vector<std::string> Dictator::args()
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _args;
}

void Dictator::setup()
{
	delete _worker;
	_worker = new CmdWorker(this);
}

void Dictator::start()
{
	if (_worker == nullptr)
	{
		_worker = new CmdWorker(this);
	}
	{
		std::lock_guard<std::mutex> lock(_mutex);
		// -1 means nothing has run yet: nextJob raises the index before reading, so the first
		// command taken is at 0.
		_argIndex = -1;
	}
	_thread = new std::thread(&CmdWorker::start, _worker);
}

void Dictator::stop()
{
	{
		// Set under the mutex, so a worker that has just tested the flag and is about to sleep
		// cannot miss the change. The lock is gone before the wake-up and the call to the host.
		std::lock_guard<std::mutex> lock(_mutex);
		_stop = true;
	}
	_cv.notify_all();
	if (_host != nullptr)
	{
		_host->interrupt();
	}
}

void Dictator::fail(const std::string &what)
{
	std::lock_guard<std::mutex> lock(_mutex);
	_failures.push_back(what);
}

std::vector<std::string> Dictator::failures()
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _failures;
}

int Dictator::exitStatus()
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _exitStatus;
}

bool Dictator::stopped()
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _stop;
}

void Dictator::wait()
{
	if (_thread == nullptr)
	{
		return;
	}
	// A thread cannot join itself, so a call from the command thread returns and leaves the join
	// to another caller.
	if (_thread->get_id() == std::this_thread::get_id())
	{
		return;
	}
	if (_thread->joinable())
	{
		_thread->join();
	}
	delete _thread;
	_thread = nullptr;
}

void Dictator::addArg(std::string command)
{
	{
		// The push shares the mutex with the test in waitForWork, so a command added just before
		// the worker sleeps is still seen.
		std::lock_guard<std::mutex> lock(_mutex);
		_args.push_back(command);
	}
	Line(_out) << "Added an argument, notifying";
	_cv.notify_one();
}

bool Dictator::nextJob()
{
	std::string arg;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		// With two arguments and the index at 1, 1 + 1 >= 2 holds and nothing is left to run. The
		// cast keeps the comparison signed.
		if (_stop || _argIndex + 1 >= (int)_args.size())
		{
			return false;
		}
		_argIndex++;
		// Copied so that the lock can go before the command runs: fail and stop take the same
		// mutex and would deadlock if it were still held.
		arg = _args[_argIndex];
	}

	// A failing command is reported and the next one still runs.
	try
	{
		processNextArg(arg);
	}
	catch (const std::exception &e)
	{
		Line(_out) << e.what();
		fail(e.what());
	}
	// True after a failure as well. The index has already moved on, so a failing command is not
	// tried again.
	return true;
}

bool Dictator::waitForWork()
{
	std::unique_lock<std::mutex> lock(_mutex);
	_cv.wait(lock, [this]
	{
		return _stop || _argIndex + 1 < (int)_args.size();
	});
	// After a stop this is false even when commands are still queued.
	return !_stop;
}

void CmdWorker::start()
{
	while (true)
	{
		// Runs until nextJob returns false, which means either an empty queue or a stop;
		// waitForWork then tells the two apart.
		while (_dictator->nextJob())
		{
		}
		if (!_dictator->waitForWork())
		{
			return;
		}
		Line(_dictator->_out) << "Woken up again";
	}
}

bool Dictator::sanityCheck(std::string &command, std::string &)
{
	return _commands.count(command) > 0;
}

bool Dictator::checkForFile(std::string &command, std::string &value)
{
	// Only a bare name can be a file. An unknown name with a value, such as "x.pdb=1", is reported
	// as not recognised.
	if (value.empty() && file_exists(command))
	{
		loadFiles(command);
		return true;
	}
	return false;
}

void Dictator::processNextArg(std::string argument)
{
	std::string command, value;
	splitCommand(argument, &command, &value);

	// A command name wins over a file of the same name.
	if (sanityCheck(command, value))
	{
		processRequest(command, value);
		return;
	}
	if (checkForFile(command, value))
	{
		return;
	}
	Line(_out) << "Command not recognised: " << command;
	fail("Command not recognised: " + command);
}

void Dictator::finish()
{
	// Stopping first makes the next nextJob return false, so commands queued after "exit" or a
	// help command do not run.
	stop();
	if (_quit)
	{
		_quit();
	}
}

void Dictator::printHelp(std::ostream &stream)
{
	// Being static, this can be called before any Dictator exists, so it fills the table itself.
	makeCommands();
	std::ostringstream out;
	for (const auto &entry : _commands)
	{
		if (entry.first == "-h" || entry.first == "help")
		{
			continue;
		}
		out << entry.first;
		if (entry.first == "--help")
		{
			out << ", -h, help";
		}
		out << "\n";
		out << "     " << entry.second << "\n";
	}
	print_whole(out.str(), stream);
}

void Dictator::processRequest(std::string &command, std::string &value)
{
	if (command == "--help" || command == "-h" || command == "help")
	{
		printHelp(_out);
		finish();
	}
	else if (command == "load")
	{
		loadFiles(value);
	}
	else if (command == "exit")
	{
		// A script learns from the status whether everything it asked
		// for was done; the last line says what was not.
		std::vector<std::string> failed = failures();
		if (!failed.empty())
		{
			Line line(_out);
			line << "Exiting with status 1: " << failed.size()
			     << (failed.size() == 1 ? " failure: " : " failures: ");
			for (size_t i = 0; i < failed.size(); i++)
			{
				line << (i > 0 ? "; " : "") << failed[i];
			}
			// Released at the end of this block, before finish, because stop locks the same mutex.
			std::lock_guard<std::mutex> lock(_mutex);
			_exitStatus = 1;
		}
		finish();
	}
	else if (command == "environment")
	{
		// The loading view waits for "finish", which a failed restore
		// would otherwise never send.
		try
		{
			_host->loadState(value);
		}
		catch (...)
		{
			_host->finishProgress();
			// Passed on so that nextJob prints the reason and counts the failure.
			throw;
		}
	}
	else if (command == "automodel")
	{
		_host->autoModel();
	}
	else if (command == "get-files-native-app")
	{
		getFilesNativeApp();
	}
	else if (command == "rescan")
	{
		_host->rescan();
	}
	else if (command == "add")
	{
		if (!_host->addMetadata(value))
		{
			Line(_out) << "File " << value
			           << " is not readable or is not metadata.";
			fail("File " + value + " is not readable or is not metadata.");
		}
	}
	else if (command == "export")
	{
		exportModels(value);
	}
	else if (command == "report")
	{
		ReportData data = _host->reportData();
		Reporter reporter(data, _out);
		reporter.report();
	}
}

void Dictator::getFilesNativeApp()
{
	_host->loadGlobFiles();
}

void Dictator::loadFiles(std::string &list)
{
	// Only commas separate names: a name may hold spaces.
	std::vector<std::string> pieces = split(list, ',');
	for (const std::string &piece : pieces)
	{
		if (_host->acceptFile(piece))
		{
			Line(_out) << "Found file: " << piece;
		}
		else
		{
			Line(_out) << "File not found/accessible: " << piece;
			// A file already listed (restored from the state file, say)
			// is there all the same.
			if (!file_exists(piece))
			{
				fail("File not found/accessible: " + piece);
			}
		}
	}
}

void Dictator::exportModels(const std::string &value)
{
	if (value.empty() || value == "all")
	{
		Line(_out) << "Exporting all models...";
		size_t failed = 0;
		std::vector<std::string> ids = _host->modelIds();
		for (const std::string &id : ids)
		{
			Line(_out) << "Exporting model " << id << "... ";
			// A false result adds 1. exportModel has already printed and recorded the reason, so
			// only the number is kept here.
			failed += !exportModel(id);
		}
		// An empty environment counts as a failure, so a later "exit" gives status 1.
		if (ids.empty())
		{
			fail("No model to export");
		}
		if (failed == 0)
		{
			Line(_out) << "Done.";
		}
		else
		{
			Line(_out) << "Done, but " << failed
			           << (failed == 1 ? " model" : " models")
			           << " could not be exported.";
		}
		return;
	}

	Line(_out) << "Exporting model " << value;
	std::string lower = value;
	// The host looks models up by lower-cased name, so "export=MyModel" searches for "mymodel".
	std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
	std::string id = _host->findModel(lower);
	if (id.empty())
	{
		Line(_out) << "No model named: " << lower;
		fail("No model named: " + lower);
		return;
	}
	exportModel(id);
}

bool Dictator::exportModel(const std::string &id)
{
	// Caught here rather than in nextJob, so that one failing model does not end an export of all
	// the others.
	try
	{
		std::string written = _host->exportModel(id);
		Line(_out) << written;
		return true;
	}
	catch (const std::exception &err)
	{
		Line(_out) << "Could not export model " << id << ": " << err.what();
		fail("Could not export model " + id + ": " + err.what());
		return false;
	}
}
