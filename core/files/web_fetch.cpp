/*
 * Fetches web addresses with libcurl and hands the replies to callbacks, with helpers that
 * percent-encode text and check the form of a PDB code. A job passes through pull_one_url, which
 * owns it and calls fetch_url for one address after another. fetch_url uses a fresh handle per
 * call, gathers the body through curlWriteCallback and returns false with a reason on failure. The
 * cancel flag is shared with the job's starter: it is polled during a transfer and checked before
 * and after it, and once seen set there it ends the job without a callback.
 */
#include "core/files/web_fetch.h"

#include "core/files/web_settings.h"
#include "core/utils/Line.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

// Large enough for any deposited coordinate file.
const size_t maxReplyBytes = 256u * 1024u * 1024u;

ThreadStuff::ThreadStuff(std::string url, Callback callback, void *data)
: callback(callback), data(data)
{
	if (!url.empty())
	{
		urls.push_back(std::move(url));
	}
}

size_t curlWriteCallback(void *bytes, size_t size, size_t count,
                         void *userdata)
{
	std::string *reply = static_cast<std::string *>(userdata);
	size_t n = size * count;
	// Returning fewer bytes than were offered makes curl stop with CURLE_WRITE_ERROR, which
	// fetch_url reports as a reply too large. A reply of exactly the limit still passes.
	if (reply->size() + n > maxReplyBytes)
	{
		return 0;
	}
	reply->append(static_cast<const char *>(bytes), n);
	return n;
}

void urlencode(std::string &text)
{
	static const char hex[] = "0123456789abcdef";
	std::string out;
	out.reserve(text.size());
	// The bytes are taken as unsigned so that values above 127 are valid for isalnum and as table
	// indexes: 0xe9 becomes "%e9". Slashes and percent signs are encoded too, so this suits one
	// part of an address, applied once.
	for (unsigned char c : text)
	{
		if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
		{
			out += (char)c;
		}
		else
		{
			out += '%';
			out += hex[c >> 4];
			out += hex[c & 0xf];
		}
	}
	text = out;
}

bool is_pdb_code(const std::string &code, bool upperAllowed)
{
	if (code.size() != 4 || !isdigit((unsigned char)code[0]))
	{
		return false;
	}
	for (size_t i = 1; i < code.size(); i++)
	{
		unsigned char c = code[i];
		bool lower = (c >= 'a' && c <= 'z');
		bool upper = upperAllowed && (c >= 'A' && c <= 'Z');
		if (!isdigit(c) && !lower && !upper)
		{
			return false;
		}
	}
	return true;
}

RequestOptions request_options()
{
	RequestOptions options;
	options.connectTimeout = web_connect_timeout();
	options.transferTimeout = web_transfer_timeout();
	options.replyLimit = maxReplyBytes;
	return options;
}

namespace
{
	// Asked often while a transfer runs; non-zero abandons it.
	int keep_going(void *cancel, curl_off_t, curl_off_t, curl_off_t,
	               curl_off_t)
	{
		const std::atomic<bool> *flag =
		static_cast<const std::atomic<bool> *>(cancel);
		return (flag != nullptr && flag->load()) ? 1 : 0;
	}

	// Frees the handle and header list on every return from fetch_url. The list must outlive the
	// transfer, since curl keeps only a pointer to it.
	struct Handle
	{
		CURL *curl = curl_easy_init();
		curl_slist *headers = nullptr;
		~Handle()
		{
			curl_slist_free_all(headers);
			curl_easy_cleanup(curl);
		}
	};

	void apply(CURL *curl, const RequestOptions &options)
	{
		curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, options.verifyPeer);
		curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, options.verifyHost);
		curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeout);
		curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.transferTimeout);
		curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.followRedirects);
		curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR,
		                 options.protocols.c_str());
		// Time-outs on worker threads must not use signals.
		curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	}
}

bool fetch_url(const std::string &url, const std::string &json,
               const std::atomic<bool> *cancel, std::string &reply,
               std::string &why)
{
	reply.clear();
	Handle h;
	if (h.curl == nullptr)
	{
		why = "the transfer library could not start";
		return false;
	}
	apply(h.curl, request_options());
	curl_easy_setopt(h.curl, CURLOPT_URL, url.c_str());
	curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, curlWriteCallback);
	curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &reply);
	// Progress calls are off by default in curl; without this line keep_going would never be asked
	// and a running transfer could not be cancelled.
	curl_easy_setopt(h.curl, CURLOPT_NOPROGRESS, 0L);
	curl_easy_setopt(h.curl, CURLOPT_XFERINFOFUNCTION, keep_going);
	curl_easy_setopt(h.curl, CURLOPT_XFERINFODATA, cancel);
	if (!json.empty())
	{
		h.headers = curl_slist_append(nullptr,
		                              "Content-Type: application/json");
		curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);
		curl_easy_setopt(h.curl, CURLOPT_POST, 1L);
		// curl does not copy this text, so json must stay alive until the transfer ends.
		curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS, json.c_str());
		curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE, (long)json.size());
	}

	CURLcode code = curl_easy_perform(h.curl);
	if (code != CURLE_OK)
	{
		why = (code == CURLE_WRITE_ERROR) ? "the reply is too large"
		                                   : curl_easy_strerror(code);
		reply.clear();
		return false;
	}
	long status = 0;
	curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
	// curl counts a 404 as a completed transfer, so the status is tested separately and the error
	// page is dropped.
	if (status < 200 || status > 299)
	{
		why = "HTTP status " + std::to_string(status);
		reply.clear();
		return false;
	}
	return true;
}

void *pull_one_url(void *job)
{
	std::unique_ptr<ThreadStuff> stuff(static_cast<ThreadStuff *>(job));
	for (std::string &url : stuff->urls)
	{
		if (stuff->cancel != nullptr && stuff->cancel->load())
		{
			break;
		}
		std::string reply, why;
		bool done = fetch_url(url, stuff->json, stuff->cancel, reply, why);
		if (stuff->cancel != nullptr && stuff->cancel->load())
		{
			// The owner has gone or is going: nobody to tell.
			break;
		}
		// Without data of its own the job passes the address string, which dies with the job, so a
		// callback must not keep that pointer.
		void *data = (stuff->data != nullptr) ? stuff->data : &url;
		if (done)
		{
			if (stuff->callback != nullptr)
			{
				stuff->callback(data, reply);
			}
			continue;
		}
		Line() << "Could not fetch " << url << ": " << why;
		if (stuff->failure != nullptr)
		{
			stuff->failure(data, why);
		}
		else if (stuff->callback != nullptr)
		{
			// Without a failure handler an empty reply is the only sign of failure the callback
			// gets.
			stuff->callback(data, "");
		}
	}
	return nullptr;
}
