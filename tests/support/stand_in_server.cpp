/*
 * Answers HTTP requests on the loopback interface with what the handler returns, including
 * delayed, hanging and cut replies. One thread accepts connections and gives each its own worker,
 * which reads one request, records it, calls the handler and closes. The records, the connection
 * count and the worker list are guarded by one mutex while threads run. Loops wait in short steps
 * and look at the stop flag between them, so the destructor can join the threads.
 */
#include "stand_in_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace stand_in
{
	namespace
	{
		const int pollMs = 20;
		// A client that sends nothing for this long is dropped.
		const int readLimitMs = 10000;

		void pause_unless(const std::atomic<bool> &stop, int ms)
		{
			auto until = std::chrono::steady_clock::now() +
			             std::chrono::milliseconds(ms);
			while (!stop && std::chrono::steady_clock::now() < until)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
		}

		size_t content_length(const std::string &head)
		{
			std::string lower = head;
			for (char &c : lower)
			{
				c = (char)tolower((unsigned char)c);
			}
			size_t at = lower.find("\r\ncontent-length:");
			if (at == std::string::npos)
			{
				return 0;
			}
			// 17 is the length of the search text with its leading line break; strtoul skips
			// blanks before the number and stops at the line end.
			return strtoul(lower.c_str() + at + 17, nullptr, 10);
		}

		void send_all(int fd, const std::string &text)
		{
			size_t sent = 0;
			while (sent < text.size())
			{
				// send may take only part of the text, hence the loop. With MSG_NOSIGNAL a client
				// that has gone gives an error here, where SIGPIPE would by default end the
				// process.
				ssize_t n = send(fd, text.data() + sent, text.size() - sent,
				                 MSG_NOSIGNAL);
				if (n <= 0)
				{
					return;
				}
				sent += (size_t)n;
			}
		}
	}

	std::string percent_decode(const std::string &text)
	{
		std::string out;
		for (size_t i = 0; i < text.size(); i++)
		{
			// Only a full escape is decoded: a%20b becomes "a b", while a trailing %2 stays as it
			// is.
			if (text[i] == '%' && i + 2 < text.size() &&
			    isxdigit((unsigned char)text[i + 1]) &&
			    isxdigit((unsigned char)text[i + 2]))
			{
				out += (char)strtol(text.substr(i + 1, 2).c_str(), nullptr, 16);
				i += 2;
			}
			else
			{
				out += text[i];
			}
		}
		return out;
	}

	Server::Server(Handler handler) : _handler(std::move(handler))
	{
		_listen = socket(AF_INET, SOCK_STREAM, 0);
		if (_listen < 0)
		{
			throw std::runtime_error("stand-in server: no socket");
		}
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// Port 0 lets the system pick a free one, which getsockname reports below.
		address.sin_port = 0;
		socklen_t length = sizeof(address);
		if (bind(_listen, (sockaddr *)&address, sizeof(address)) != 0 ||
		    listen(_listen, 16) != 0 ||
		    getsockname(_listen, (sockaddr *)&address, &length) != 0)
		{
			close(_listen);
			throw std::runtime_error("stand-in server: cannot listen");
		}
		_port = ntohs(address.sin_port);
		_acceptor = std::thread(&Server::acceptLoop, this);
	}

	Server::~Server()
	{
		_stop = true;
		// The acceptor goes first: once it has ended, _workers no longer grows and can be walked
		// without the lock, which workers may need to finish.
		_acceptor.join();
		for (std::thread &t : _workers)
		{
			t.join();
		}
		close(_listen);
	}

	std::string Server::host() const
	{
		return "http://127.0.0.1:" + std::to_string(_port);
	}

	std::vector<Request> Server::requests() const
	{
		std::lock_guard<std::mutex> lock(_mutex);
		return _requests;
	}

	size_t Server::connections() const
	{
		std::lock_guard<std::mutex> lock(_mutex);
		return _connections;
	}

	bool Server::waitForRequests(size_t n, int ms) const
	{
		std::unique_lock<std::mutex> lock(_mutex);
		return _changed.wait_for(lock, std::chrono::milliseconds(ms),
		                         [&] { return _requests.size() >= n; });
	}

	void Server::acceptLoop()
	{
		while (!_stop)
		{
			pollfd p{_listen, POLLIN, 0};
			if (poll(&p, 1, pollMs) <= 0)
			{
				continue;
			}
			int fd = accept(_listen, nullptr, nullptr);
			if (fd < 0)
			{
				continue;
			}
			std::lock_guard<std::mutex> lock(_mutex);
			_connections++;
			_workers.emplace_back(&Server::serve, this, fd);
		}
	}

	void Server::serve(int fd)
	{
		std::string text;
		size_t headEnd = std::string::npos;
		size_t wanted = 0;
		int idleMs = 0;
		while (!_stop && idleMs < readLimitMs)
		{
			if (headEnd != std::string::npos && text.size() >= wanted)
			{
				break;
			}
			pollfd p{fd, POLLIN, 0};
			if (poll(&p, 1, pollMs) <= 0)
			{
				idleMs += pollMs;
				continue;
			}
			char buffer[4096];
			ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
			if (n <= 0)
			{
				break;
			}
			text.append(buffer, (size_t)n);
			if (headEnd == std::string::npos)
			{
				headEnd = text.find("\r\n\r\n");
				if (headEnd != std::string::npos)
				{
					// A head that ends at 60 with a length of 5 gives 60 + 4 + 5 = 69 bytes to
					// wait for.
					wanted = headEnd + 4 +
					         content_length(text.substr(0, headEnd + 2));
				}
			}
		}
		if (headEnd == std::string::npos || text.size() < wanted)
		{
			close(fd);
			return;
		}

		Request request;
		std::string line = text.substr(0, text.find("\r\n"));
		size_t space = line.find(' ');
		size_t second = line.find(' ', space + 1);
		request.method = line.substr(0, space);
		request.target = line.substr(space + 1, second - space - 1);
		request.body = text.substr(headEnd + 4);
		{
			// Recorded before the handler runs, so waitForRequests() also sees a request whose
			// reply is delayed or hangs. The lock is released first, so handlers for several
			// connections can run at once.
			std::lock_guard<std::mutex> lock(_mutex);
			_requests.push_back(request);
		}
		_changed.notify_all();

		Reply reply = _handler(request);
		if (reply.hang)
		{
			pause_unless(_stop, 24 * 3600 * 1000);
			close(fd);
			return;
		}
		pause_unless(_stop, reply.delayMs);
		std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
		                   " Stand-in\r\nContent-Type: text/plain\r\n"
		                   "Content-Length: " +
		                   std::to_string(reply.body.size()) +
		                   "\r\nConnection: close\r\n\r\n";
		std::string body = reply.body;
		if (reply.cutOff)
		{
			// The head still announces the full size: for a body of 10 bytes the client is
			// promised 10 and gets 5.
			body.resize(body.size() / 2);
		}
		send_all(fd, head + body);
		close(fd);
	}
}
