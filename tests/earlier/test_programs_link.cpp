// Only drovenel holds the earlier edition's components: its built program
// carries their symbols and texts, kelvo's carries none of them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace
{
	std::string symbolsOf(const std::string &program)
	{
		std::string out;
		FILE *pipe = popen(("nm -C " + program + " 2>/dev/null").c_str(), "r");
		if (pipe == nullptr)
		{
			return out;
		}
		char buffer[4096];
		size_t n = 0;
		while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		{
			out.append(buffer, n);
		}
		pclose(pipe);
		return out;
	}

	std::string bytesOf(const std::string &program)
	{
		std::ifstream in(program, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in),
		                   std::istreambuf_iterator<char>());
	}
}

TEST(ProgramsLink, OnlyDrovenelHoldsTheEarlierComponents)
{
	struct Case
	{
		const char *program;
		bool earlier;
	};
	const Case cases[] = {
		{kelvo_paths::kelvoProgram, false},
		{kelvo_paths::drovenelProgram, true},
	};
	for (const Case &c : cases)
	{
		std::string symbols = symbolsOf(c.program);
		std::string bytes = bytesOf(c.program);
		ASSERT_FALSE(bytes.empty()) << c.program;
		ASSERT_NE(symbols.find("main"), std::string::npos) << c.program;
		// Symbols of the library, and a text only it holds.
		for (const char *symbol : {"install_earlier_edition()",
		                           "earlier::SandboxView::SandboxView",
		                           "earlier::Display::loadDiffraction"})
		{
			EXPECT_EQ(symbols.find(symbol) != std::string::npos, c.earlier)
			    << c.program << ": " << symbol;
		}
		EXPECT_EQ(bytes.find("Drovenel file system") != std::string::npos,
		          c.earlier) << c.program;
		// Both share the current scenes.
		EXPECT_NE(symbols.find("FileView::setup()"), std::string::npos) << c.program;
	}
}
