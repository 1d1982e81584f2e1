// Program entry of both editions.
#include <iostream>
#include <stdexcept>

#include <curl/curl.h>

#include "app/DrovWindow.h"
#include "app/EnvironmentHost.h"
#include "core/utils/memory_policy.h"

int main(int argc, char **argv)
{
	keep_freed_memory();
	curl_global_init(CURL_GLOBAL_ALL);
	int status = 0;

	EnvironmentHost host;
	DrovWindow::setCommandHost(&host);
	{
		DrovWindow window;
		try
		{
			window.setup(argc, argv);
			while (Window::tick())
			{
			}
		}
		catch (const std::exception &e)
		{
			std::cerr << e.what() << std::endl;
			status = 1;
		}
		// The command thread goes before the window and the host it uses.
		window.stopCommands();
	}

	curl_global_cleanup();
	return status;
}
