// The command interpreter: runs commands ("name", "name=value" or a file
// to load) one after another on a thread of its own, the command thread,
// and sleeps until the interface queues another. Everything it says goes
// to its output as plain lines.
//
// addArg, stop and wait: any thread; the argument list, its index and the
// stop flag are guarded by _mutex. Everything else runs on the command
// thread (or the caller's thread in tests that call nextJob directly).
#ifndef KELVO_APP_DICTATOR_H
#define KELVO_APP_DICTATOR_H

#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CommandHost;
class Dictator;

// Before the first "=" the command, after it the value (further "=" kept).
void splitCommand(std::string argument, std::string *command,
                  std::string *value);

// The command thread's body.
class CmdWorker
{
public:
	CmdWorker(Dictator *dictator) : _dictator(dictator) {}
	void start();
private:
	Dictator *_dictator;
};

class Dictator
{
public:
	Dictator(CommandHost *host, std::ostream &out = std::cout);
	~Dictator();

	void setArgs(const std::vector<std::string> &args);
	void setup();
	void start();
	// Stops the thread once its current command is done (a long modelling
	// run is interrupted between files); queued commands are left unrun.
	void stop();
	// Joins the command thread; safe to call more than once.
	void wait();

	void addArg(std::string command);
	bool nextJob();
	void processNextArg(std::string argument);
	void processRequest(std::string &command, std::string &value);
	void loadFiles(std::string &list);
	bool sanityCheck(std::string &command, std::string &value);
	bool checkForFile(std::string &command, std::string &value);
	void getFilesNativeApp();

	// Called on the command thread after "exit" or a help command: the
	// program ends its main loop (no exit from inside a frame).
	void setQuit(std::function<void()> quit)
	{
		_quit = quit;
	}

	bool stopped();
	std::vector<std::string> args();

	// What the commands run so far could not do (a file not found, an
	// unknown command, an error, an export that wrote nothing), one line
	// each. Any thread.
	std::vector<std::string> failures();
	// 1 once "exit" ended a run in which a command failed, else 0. Any
	// thread.
	int exitStatus();

	static void makeCommands();
	static void printHelp(std::ostream &out);
	static std::map<std::string, std::string> _commands;
private:
	friend class CmdWorker;
	void finish();
	// Counts a failure; the line saying it has been printed already.
	void fail(const std::string &what);
	void exportModels(const std::string &value);
	// Prints what was written or why nothing was; false for the latter.
	bool exportModel(const std::string &id);
	// Waits for a command or the stop; false once stopped.
	bool waitForWork();

	std::condition_variable _cv;
	std::mutex _mutex;
	std::thread *_thread = nullptr;
	CmdWorker *_worker = nullptr;
	std::vector<std::string> _args;
	int _argIndex = -1;
	bool _stop = false;
	std::vector<std::string> _failures;
	int _exitStatus = 0;

	CommandHost *_host;
	std::ostream &_out;
	std::function<void()> _quit;
};

#endif
