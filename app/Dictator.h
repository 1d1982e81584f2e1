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
	// Stops the thread once its current command is done; queued commands
	// are left unrun.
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

	static void makeCommands();
	static void printHelp(std::ostream &out);
	static std::map<std::string, std::string> _commands;
private:
	friend class CmdWorker;
	void finish();
	void exportModels(const std::string &value);
	// Waits for a command or the stop; false once stopped.
	bool waitForWork();

	std::condition_variable _cv;
	std::mutex _mutex;
	std::thread *_thread = nullptr;
	CmdWorker *_worker = nullptr;
	std::vector<std::string> _args;
	int _argIndex = -1;
	bool _stop = false;

	CommandHost *_host;
	std::ostream &_out;
	std::function<void()> _quit;
};

#endif
