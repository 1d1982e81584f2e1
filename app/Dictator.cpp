#include "app/Dictator.h"

#include <algorithm>
#include <stdexcept>

#include "app/CommandHost.h"
#include "app/Reporter.h"
#include "core/utils/FileReader.h"

std::map<std::string, std::string> Dictator::_commands;

void splitCommand(std::string argument, std::string *command,
                  std::string *value)
{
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
		_argIndex = -1;
	}
	_thread = new std::thread(&CmdWorker::start, _worker);
}

void Dictator::stop()
{
	{
		std::lock_guard<std::mutex> lock(_mutex);
		_stop = true;
	}
	_cv.notify_all();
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
		std::lock_guard<std::mutex> lock(_mutex);
		_args.push_back(command);
	}
	_out << "Added an argument, notifying" << std::endl;
	_cv.notify_one();
}

bool Dictator::nextJob()
{
	std::string arg;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		if (_stop || _argIndex + 1 >= (int)_args.size())
		{
			return false;
		}
		_argIndex++;
		arg = _args[_argIndex];
	}

	// A failing command is reported and the next one still runs.
	try
	{
		processNextArg(arg);
	}
	catch (const std::exception &e)
	{
		_out << e.what() << std::endl;
	}
	return true;
}

bool Dictator::waitForWork()
{
	std::unique_lock<std::mutex> lock(_mutex);
	_cv.wait(lock, [this]
	{
		return _stop || _argIndex + 1 < (int)_args.size();
	});
	return !_stop;
}

void CmdWorker::start()
{
	while (true)
	{
		while (_dictator->nextJob())
		{
		}
		if (!_dictator->waitForWork())
		{
			return;
		}
		_dictator->_out << "Woken up again" << std::endl;
	}
}

bool Dictator::sanityCheck(std::string &command, std::string &)
{
	return _commands.count(command) > 0;
}

bool Dictator::checkForFile(std::string &command, std::string &value)
{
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
	_out << "Command not recognised: " << command << std::endl;
}

void Dictator::finish()
{
	stop();
	if (_quit)
	{
		_quit();
	}
}

void Dictator::printHelp(std::ostream &out)
{
	makeCommands();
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
	out.flush();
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
			_out << "File " << value << " is not readable or is not metadata."
			     << std::endl;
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
			_out << "Found file: " << piece << std::endl;
		}
		else
		{
			_out << "File not found/accessible: " << piece << std::endl;
		}
	}
}

void Dictator::exportModels(const std::string &value)
{
	if (value.empty() || value == "all")
	{
		_out << "Exporting all models..." << std::endl;
		for (const std::string &id : _host->modelIds())
		{
			_out << "Exporting model " << id << "... " << std::endl;
			_host->exportModel(id);
		}
		_out << "Done." << std::endl;
		return;
	}

	_out << "Exporting model " << value << std::endl;
	std::string lower = value;
	std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
	std::string id = _host->findModel(lower);
	if (id.empty())
	{
		_out << "No model named: " << lower << std::endl;
		return;
	}
	_host->exportModel(id);
}
