// The texture and shader library: sharing by reference count, freeing at
// zero unless kept, failed builds left out of the cache, and the asset
// path rule.
#include <cstdlib>
#include <unistd.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "core/utils/FileReader.h"
#include "gui_support.h"
#include "toolkit/Library.h"

namespace
{
	// The one library is shared by the whole process, so counts carry over from test to test; a
	// test that left a texture undropped would upset the counts expected after it.
	Library *lib()
	{
		return Library::getLibrary();
	}

	// Takes the name by value because correctFilename rewrites its argument in place; the caller's
	// asset name stays as it was.
	std::string source(std::string asset)
	{
		Library::correctFilename(asset);
		return get_file_contents(asset);
	}

	// Covers the window's centre, so pixel (800, 500) of 1600 x 1000 shows whether it was drawn.
	// Only the shader names are set here; the tests draw a frame before they ask for the program.
	SimplePolygon *shadedTriangle(std::string vsh, std::string fsh)
	{
		SimplePolygon *p = flatTriangle({-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0},
		                                {0, 0.2f, 0}, {0, 0.6f, 0, 1});
		p->setVertexShaderFile(vsh);
		p->setFragmentShaderFile(fsh);
		return p;
	}
}

TEST(Textures, SameFileIsSharedAndFreedWithItsLastUser)
{
	int w = 0, h = 0;
	unsigned int a = lib()->getTexture("assets/images/dot.png", &w, &h, false);
	ASSERT_NE(a, 0u);
	EXPECT_EQ(w, 64);
	EXPECT_EQ(h, 64);

	int w2 = 0, h2 = 0;
	// The last argument differs from the first request, yet the same id comes back, so that flag
	// is no part of the key. The sizes must be filled in for a shared texture too, hence the fresh
	// zeros.
	unsigned int b = lib()->getTexture("assets/images/dot.png", &w2, &h2, true);
	EXPECT_EQ(a, b);
	EXPECT_EQ(w2, 64);
	EXPECT_EQ(lib()->textureCount(a), 2);

	// Two requests made the count 2: this drop leaves 1 and the GL texture alive, the next reaches
	// 0 and deletes it.
	lib()->dropTexture(a);
	EXPECT_TRUE(glIsTexture(a));
	EXPECT_EQ(lib()->textureCount(a), 1);
	lib()->dropTexture(a);
	EXPECT_FALSE(glIsTexture(a));
	// Nothing of a deleted texture is kept, not even its size.
	int gone = -1;
	// Starting from -1 shows that the 0 was really written rather than left over. The height
	// pointer may be null.
	lib()->textureDetails(a, &gone, nullptr);
	EXPECT_EQ(gone, 0);
	unsigned int unused = 0;
	EXPECT_FALSE(lib()->hasTexture("assets/images/dot.png", unused));

	// GL may hand out a freed number again, so c is not compared with a; the count of 1 is what
	// shows a new entry.
	unsigned int c = lib()->getTexture("assets/images/dot.png", nullptr,
	                                   nullptr, false);
	ASSERT_NE(c, 0u);
	EXPECT_TRUE(glIsTexture(c));
	EXPECT_EQ(lib()->textureCount(c), 1);
	lib()->dropTexture(c);
}

TEST(Textures, KeysAreTheNamesAsGiven)
{
	unsigned int a = lib()->getTexture("assets/images/dot.png", nullptr,
	                                   nullptr, false);
	// The same file spelled another way gives a second texture with its own count, so each id
	// needs its own drop.
	unsigned int b = lib()->getTexture("assets/images/../images/dot.png",
	                                   nullptr, nullptr, false);
	EXPECT_NE(a, 0u);
	EXPECT_NE(b, 0u);
	EXPECT_NE(a, b);
	lib()->dropTexture(a);
	lib()->dropTexture(b);
}

TEST(Textures, ZeroAndForeignIdsAreLeftAlone)
{
	lib()->dropTexture(0);
	GLuint foreign = 0;
	glGenTextures(1, &foreign);
	// glGenTextures only reserves a number, and glIsTexture stays false until the first bind.
	// Without this line the check below would fail even if the library had left the texture alone.
	glBindTexture(GL_TEXTURE_2D, foreign);
	lib()->dropTexture(foreign);
	EXPECT_TRUE(glIsTexture(foreign));
	glDeleteTextures(1, &foreign);
}

// A kept picture or text outlives its users and is held once however often
// it is kept, until the library lets go of what was kept.
TEST(Textures, KeptTexturesOutliveTheirUsersUntilLetGo)
{
	lib()->keepTexture("assets/images/dot.png");
	lib()->keepTexture("assets/images/dot.png");
	lib()->keepText("Kept", Font::Thin);
	lib()->keepText("Kept", Font::Thin);

	int w = 0, h = 0;
	unsigned int pic = lib()->getTexture("assets/images/dot.png", nullptr,
	                                     nullptr, false);
	unsigned int text = lib()->loadText("Kept", &w, &h, Font::Thin);
	ASSERT_NE(pic, 0u);
	ASSERT_NE(text, 0u);
	EXPECT_GT(w, 0);
	// Each count is one hold for being kept, though kept twice, plus one for the request above: 2.
	// The drop gives back the request's share and leaves 1.
	for (unsigned int id : {pic, text})
	{
		EXPECT_EQ(lib()->textureCount(id), 2) << id;
		lib()->dropTexture(id);
		EXPECT_TRUE(glIsTexture(id)) << id;
	}

	lib()->dropKept();
	unsigned int unused = 0;
	EXPECT_FALSE(glIsTexture(pic));
	EXPECT_FALSE(glIsTexture(text));
	EXPECT_FALSE(lib()->hasTexture("assets/images/dot.png", unused));
	// Texts share the table with pictures, under a key made of a font prefix and the text itself.
	EXPECT_FALSE(lib()->hasTexture("_thin__Kept", unused));

	// Kept again after letting go, it is loaded afresh.
	lib()->keepTexture("assets/images/dot.png");
	EXPECT_TRUE(lib()->hasTexture("assets/images/dot.png", unused));
	lib()->dropTexture(unused);
	lib()->dropKept();
	EXPECT_FALSE(lib()->hasTexture("assets/images/dot.png", unused));
}

TEST(Textures, JpegWithUnalignedRowsUploadsIntact)
{
	// The paper background is RGB with 3-byte pixels.
	int w = 0, h = 0;
	unsigned int id = lib()->getTexture("assets/images/paper.jpg", &w, &h, true);
	ASSERT_NE(id, 0u);
	EXPECT_EQ(w, 1024);
	EXPECT_EQ(h, 640);
	// glGetTexImage writes the whole level without knowing the buffer's size, so there must be
	// room for four bytes per pixel: 1024 * 640 * 4 = 2621440.
	std::vector<unsigned char> px(w * h * 4);
	glBindTexture(GL_TEXTURE_2D, id);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	// Paper is light everywhere: a skewed upload would show dark garbage.
	int dark = 0;
	for (int i = 0; i < w * h; i++)
	{
		// px[i * 4] is the red byte of pixel i; the comparison adds 1 for each pixel below 200.
		dark += (px[i * 4] < 200);
	}
	EXPECT_EQ(dark, 0);
	lib()->dropTexture(id);
}

TEST(Textures, MissingPictureIsReportedAndNotRegistered)
{
	testing::internal::CaptureStdout();
	unsigned int id = lib()->getTexture("assets/images/none.png", nullptr,
	                                    nullptr, false);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(id, 0u);
	EXPECT_NE(out.find("Failed to load "), std::string::npos);
	EXPECT_NE(out.find("/assets/images/none.png"), std::string::npos);
	unsigned int unused = 0;
	EXPECT_FALSE(lib()->hasTexture("assets/images/none.png", unused));
}

TEST(Programs, SameShaderPairIsBuiltOnceAndFreedWithItsLastUser)
{
	TestScene *scene = gui::freshScene();
	SimplePolygon *a = shadedTriangle("assets/shaders/box.vsh",
	                                  "assets/shaders/color_only.fsh");
	SimplePolygon *b = shadedTriangle("assets/shaders/box.vsh",
	                                  "assets/shaders/color_only.fsh");
	scene->addObject(a);
	scene->addObject(b);
	gui::drawNow();

	unsigned int program = a->program();
	ASSERT_NE(program, 0u);
	EXPECT_EQ(b->program(), program);
	EXPECT_EQ(lib()->programCount(program), 2u);

	// Taken out of the scene first, so that the scene holds no pointer to a deleted object. It is
	// the delete that gives back the object's share of the program.
	scene->removeObject(a);
	delete a;
	EXPECT_TRUE(glIsProgram(program));
	EXPECT_EQ(lib()->programCount(program), 1u);

	scene->removeObject(b);
	delete b;
	// GL keeps a deleted program alive while it is the current one, so this also needs the program
	// to be no longer in use after the last draw.
	EXPECT_FALSE(glIsProgram(program));
	EXPECT_FALSE(lib()->hasProgramFor("assets/shaders/box.vsh",
	                                  "assets/shaders/color_only.fsh"));
}

TEST(Programs, ShaderThatFailsIsReportedAndNotCached)
{
	struct Case
	{
		const char *fsh;
		const char *message;
	} cases[] = {
		{"tests/data/shaders/broken.fsh", "Shader: unable to compile: "},
		{"tests/data/shaders/unlinked.fsh", "sceneInit(): Program linking failed."},
	};

	// The first shader fails when compiled, the second only when the program is linked; both must
	// end with program 0 and no cache entry.
	for (const Case &c : cases)
	{
		TestScene *scene = gui::freshScene();
		SimplePolygon *bad = shadedTriangle("assets/shaders/box.vsh", c.fsh);
		scene->addObject(bad);

		testing::internal::CaptureStdout();
		gui::drawNow();
		// The second frame would print the message again if the failed build were retried at each
		// draw.
		gui::drawNow();
		std::string out = testing::internal::GetCapturedStdout();

		EXPECT_NE(out.find(c.message), std::string::npos) << c.fsh << out;
		// Reported once, not at every frame.
		EXPECT_EQ(out.find(c.message), out.rfind(c.message)) << c.fsh;
		EXPECT_EQ(out.find("Error doing"), std::string::npos) << out;
		EXPECT_EQ(bad->program(), 0u);
		EXPECT_FALSE(lib()->hasProgramFor("assets/shaders/box.vsh", c.fsh));
		// Nothing drawn: the window shows the background.
		EXPECT_TRUE(gui::isPaper(gui::pixelAt(800, 500)));

		// Good shaders under the same names build at the next request.
		bad->changeFragmentShader(source("assets/shaders/color_only.fsh"));
		// Only the source was replaced, so the program is now cached under the name of the file
		// that failed. The green of 0.6 reads back as 0.6 * 255 = 153.
		gui::drawNow();
		EXPECT_NE(bad->program(), 0u) << c.fsh;
		EXPECT_TRUE(lib()->hasProgramFor("assets/shaders/box.vsh", c.fsh));
		EXPECT_TRUE(gui::near(gui::pixelAt(800, 500), 0, 153, 0)) << c.fsh;
	}
}

TEST(AssetPath, NativeAppReadsUnderTheFirstWorkingFolder)
{
	std::string name = "assets/shaders/box.vsh";
	Library::correctFilename(name);
	char cwd[1024];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	EXPECT_EQ(name, std::string(cwd) + "/assets/shaders/box.vsh");

	// The folder is remembered from the first use, so moving to /tmp must not change later paths.
	// The test goes back before it checks the result, as later tests load assets too.
	ASSERT_EQ(chdir("/tmp"), 0);
	std::string later = "assets/images/dot.png";
	Library::correctFilename(later);
	ASSERT_EQ(chdir(cwd), 0);
	EXPECT_EQ(later, std::string(cwd) + "/assets/images/dot.png");

	unsetenv("MAC_NATIVE_APP");
	std::string installed = "assets/shaders/box.vsh";
	Library::correctFilename(installed);
	// Set again before the check, so that a failing expectation cannot leave later tests looking
	// in the installed folder.
	setenv("MAC_NATIVE_APP", "1", 1);
	EXPECT_EQ(installed, "/usr/local/share/drovenel/assets/shaders/box.vsh");
}
