// The application window in this process: its command list, first scene
// and the jobs queued on it.
#include <thread>

#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "toolkit/Scene.h"

TEST(CommandList, StateFileFirstThenTheArgumentsInOrder)
{
	struct Case
	{
		std::vector<std::string> argv;
		std::vector<std::string> expect;
	} cases[] = {
		{{"kelvo"}, {"environment=kelvo.json"}},
		{{"kelvo", "load=a.pdb,b.pdb", "report"},
		 {"environment=kelvo.json", "load=a.pdb,b.pdb", "report"}},
		{{"drovenel", "environment=other.json"},
		 {"environment=kelvo.json", "environment=other.json"}},
	};
	for (Case &c : cases)
	{
		std::vector<char *> argv;
		for (std::string &s : c.argv)
		{
			argv.push_back(&s[0]);
		}
		EXPECT_EQ(DrovWindow::commandList((int)argv.size(), argv.data()),
		          c.expect);
	}
}

TEST(DrovWindow, SetsUpTheFirstSceneAndRunsItsJobsAtEveryTick)
{
	setenv("MAC_NATIVE_APP", "1", 1);
	DrovWindow window;
	std::string a0 = "kelvo", a1 = "report";
	char *argv[] = {&a0[0], &a1[0]};
	window.setup(2, argv);

	EXPECT_EQ(Window::_myWindow, &window);
	ASSERT_NE(window.mainMenu(), nullptr);
	EXPECT_EQ(Window::_current, window.mainMenu());
	EXPECT_EQ(window.commands(),
	          (std::vector<std::string>{"environment=kelvo.json", "report"}));

	int runs = 0;
	std::thread::id where;
	std::thread worker([&] {
		window.addMainThreadJob([&] {
			runs++;
			where = std::this_thread::get_id();
		});
	});
	worker.join();
	EXPECT_TRUE(Window::tick());
	EXPECT_EQ(runs, 1);
	EXPECT_EQ(where, std::this_thread::get_id());
	EXPECT_TRUE(Window::tick());
	EXPECT_EQ(runs, 1);
}
