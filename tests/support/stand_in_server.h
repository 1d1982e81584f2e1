// A stand-in for a web service: a tiny HTTP server on 127.0.0.1 and an
// ephemeral port, run on threads of its own, answering each request with
// what the test's handler returns. Every wait is bounded; the destructor
// closes every connection and joins every thread.
//
//   stand_in::Server server([](const stand_in::Request &r) {
//       return stand_in::Reply{200, "{\"results\":[]}"};
//   });
//   setenv("KELVO_UNIPROT_HOST", server.host().c_str(), 1);
//   ...
//   EXPECT_EQ(server.requests()[0].target, "/uniprotkb/search?...");
#ifndef KELVO_TESTS_SUPPORT_STAND_IN_SERVER_H
#define KELVO_TESTS_SUPPORT_STAND_IN_SERVER_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stand_in
{
	struct Request
	{
		std::string method;
		// The path and query as sent ("/graphql?query=%7b...").
		std::string target;
		std::string body;
	};

	struct Reply
	{
		int status = 200;
		std::string body;
		// Waits this long before answering.
		int delayMs = 0;
		// Announces the whole body, sends half of it and closes.
		bool cutOff = false;
		// Never answers; the connection stays open until the server stops.
		bool hang = false;
	};

	// The target's query decoded ("%22" -> '"', "+" stays).
	std::string percent_decode(const std::string &text);

	class Server
	{
	public:
		typedef std::function<Reply(const Request &)> Handler;

		explicit Server(Handler handler);
		~Server();
		Server(const Server &) = delete;
		Server &operator=(const Server &) = delete;

		int port() const
		{
			return _port;
		}
		// "http://127.0.0.1:<port>"
		std::string host() const;

		std::vector<Request> requests() const;
		// Waits (at most ms) until n requests have been read.
		bool waitForRequests(size_t n, int ms = 10000) const;
		// Connections accepted so far, answered or not.
		size_t connections() const;
	private:
		void acceptLoop();
		void serve(int fd);

		Handler _handler;
		int _listen = -1;
		int _port = 0;
		std::atomic<bool> _stop{false};
		mutable std::mutex _mutex;
		mutable std::condition_variable _changed;
		std::vector<Request> _requests;
		std::vector<std::thread> _workers;
		size_t _connections = 0;
		std::thread _acceptor;
	};
}

#endif
