// The process-wide cache of OpenGL textures and shader programs, both
// counted by their users (kept textures also by the library until the
// window ends), and the rule that turns asset names into paths.
// Main thread only; takes no lock.
#ifndef KELVO_TOOLKIT_LIBRARY_H
#define KELVO_TOOLKIT_LIBRARY_H

#include <map>
#include <string>

#include "toolkit/Font.h"

struct SDL_Surface;

class Library
{
public:
	struct ShaderDuo
	{
		std::string vFile;
		std::string fFile;

		bool operator<(const ShaderDuo &other) const
		{
			if (vFile != other.vFile)
			{
				return vFile < other.vFile;
			}
			return fFile < other.fFile;
		}
	};

	static Library *getLibrary();
	static void correctFilename(std::string &name);

	unsigned int getTexture(std::string filename, int *width, int *height,
	                        bool wrap);
	bool hasTexture(std::string key, unsigned int &id,
	                int *width = nullptr, int *height = nullptr);
	SDL_Surface *loadImage(std::string filename);
	unsigned int loadSurface(SDL_Surface *surface, std::string key, bool wrap);
	unsigned int bindBytes(unsigned char *rgba, int width, int height);
	void registerTexture(std::string key, unsigned int &id,
	                     int width, int height);
	unsigned int loadText(std::string text, int *width, int *height,
	                      Font::Type font);
	void dropTexture(unsigned int id);
	// Holds one more use of a picture's or a text's texture, at most once
	// per key, so a scene that comes and goes does not load it each time.
	void keepTexture(std::string filename);
	void keepText(std::string text, Font::Type font);
	// Lets go of what was kept; the window does so before its context goes.
	void dropKept();
	void textureDetails(unsigned int id, int *width, int *height);

	unsigned int getProgram(std::string vSource, std::string vFile,
	                        std::string fSource, std::string fFile,
	                        bool &existed);
	unsigned int makeProgram(std::string vSource, std::string vFile,
	                         std::string fSource, std::string fFile);
	bool checkProgram(unsigned int program);
	void endProgram(std::string vFile, std::string fFile);

	// Users currently counted; 0 for anything unknown.
	int textureCount(unsigned int id) const;
	unsigned int programCount(unsigned int program) const;
	bool hasProgramFor(std::string vFile, std::string fFile) const;

	static std::string _nativePath;
private:
	Library() = default;
	void forgetProgram(unsigned int program);

	static Library *_library;

	std::map<unsigned int, int> _textureCounts;
	std::map<std::string, unsigned int> _textures;
	std::map<std::string, unsigned int> _kept;
	std::map<unsigned int, int> _widths;
	std::map<unsigned int, int> _heights;
	std::map<ShaderDuo, unsigned int> _programs;
	std::map<unsigned int, unsigned int> _programCounts;
};

// Compiles one shader and attaches it to the program; 0 on failure.
unsigned int addShaderFromString(unsigned int program, unsigned int type,
                                 std::string source);

#endif
