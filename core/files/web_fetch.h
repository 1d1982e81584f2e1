// HTTP GET (or a JSON POST) of a list of URLs on a worker thread, each
// reply handed to a callback: the one routine behind the scenes' web
// requests and the background download of re-refined structures.
//
// A transfer counts only when the transfer library reports success, the
// HTTP status is 2xx and the reply fits in maxReplyBytes. Time-outs come
// from web_settings.h; TLS peer and host verification are always on;
// only http and https are spoken and redirects are not followed.
#ifndef KELVO_FILES_WEB_FETCH_H
#define KELVO_FILES_WEB_FETCH_H

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// The largest reply taken (bytes).
extern const size_t maxReplyBytes;

// A worker thread's job; pull_one_url deletes it when done.
struct ThreadStuff
{
	typedef void (*Callback)(void *data, std::string reply);

	// An empty URL leaves the list empty, for callers that fill it.
	ThreadStuff(std::string url, Callback callback, void *data);

	std::vector<std::string> urls;
	Callback callback = nullptr;
	// The callback's first argument; when null, the callback gets a
	// pointer to the URL (a std::string) that gave the reply.
	void *data = nullptr;
	// Sent as the body of a POST when not empty.
	std::string json;
	// Told, with the reason, instead of the callback when a transfer
	// fails; without it the callback gets an empty reply.
	Callback failure = nullptr;
	// Set by the job's owner to abandon what is left.
	const std::atomic<bool> *cancel = nullptr;
};

// The thread routine: each URL in turn, then the job is deleted.
void *pull_one_url(void *job);

// The transfer library's write function: appends to the std::string given
// as userdata; a reply that would grow past maxReplyBytes stops the
// transfer.
size_t curlWriteCallback(void *bytes, size_t size, size_t count,
                         void *userdata);

// Percent-encodes in place: A-Z a-z 0-9 and "-._~" stay, every other byte
// becomes "%" and two lower-case hex digits.
void urlencode(std::string &text);

// A structure code: a digit and three letters or digits ("1abc"); upper
// case is accepted only when upperAllowed is set.
bool is_pdb_code(const std::string &code, bool upperAllowed = false);

// What every request is made with.
struct RequestOptions
{
	long verifyPeer = 1;
	long verifyHost = 2;
	long connectTimeout = 0;
	long transferTimeout = 0;
	long followRedirects = 0;
	std::string protocols = "http,https";
	size_t replyLimit = 0;
};

// The options as the settings stand now.
RequestOptions request_options();

// One transfer: true with the reply, or false with the reason.
bool fetch_url(const std::string &url, const std::string &json,
               const std::atomic<bool> *cancel, std::string &reply,
               std::string &why);

#endif
