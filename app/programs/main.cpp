// Program entry of both editions.
#include <iostream>
#include <stdexcept>

#include <curl/curl.h>

#include "app/DrovWindow.h"
#include "app/EnvironmentHost.h"
#include "core/utils/memory_policy.h"
#include "core/utils/Line.h"
#ifdef KELVO_EARLIER_EDITION
#include "earlier/edition.h"
#endif

int main(int argc, char **argv)
{
	keep_freed_memory();
	curl_global_init(CURL_GLOBAL_ALL);
	int status = 0;
#ifdef KELVO_EARLIER_EDITION
	install_earlier_edition();
#endif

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
			Line(std::cerr) << e.what();
			status = 1;
		}
		// The command thread goes before the window and the host it uses.
		window.stopCommands();
	}
	if (DrovWindow::exitStatus() != 0)
	{
		status = DrovWindow::exitStatus();
	}

	curl_global_cleanup();
	return status;
}
