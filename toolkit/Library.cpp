/*
 * Hands out texture and program ids and counts their users, so that a GL object is made once per
 * key and shared. A lookup or load that succeeds under a key adds one use, which the caller gives
 * back through dropTexture() or endProgram(). Programs are made in two stages: getProgram()
 * compiles and attaches the shaders, and checkProgram() links them. An id of 0 stands for a
 * failure or, without a window context, for nothing uploaded.
 */
#include "toolkit/Library.h"

#include <climits>
#include <cstdlib>
#include <iostream>
#include <vector>
#include <unistd.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "toolkit/TextManager.h"
#include "toolkit/Window.h"
#include "core/utils/Line.h"

Library *Library::_library = nullptr;
std::string Library::_nativePath;

Library *Library::getLibrary()
{
	if (_library == nullptr)
	{
		_library = new Library();
	}
	return _library;
}

void Library::correctFilename(std::string &name)
{
	if (getenv("MAC_NATIVE_APP") != nullptr)
	{
		// Read once and remembered, so a later change of working folder does not move the assets.
		if (_nativePath.empty())
		{
			char buffer[1024];
			if (getcwd(buffer, sizeof(buffer)) != nullptr)
			{
				_nativePath = buffer;
			}
			else
			{
				// An unreadable working folder leaves relative asset names.
				_nativePath = ".";
			}
		}
		name = _nativePath + "/" + name;
		return;
	}
	name = std::string("/usr/local/share/drovenel") + "/" + name;
}

// A non-zero result carries one use for the caller to drop. Without a context or a readable
// picture the sizes are left as they were.
unsigned int Library::getTexture(std::string filename, int *width,
                                 int *height, bool wrap)
{
	if (Window::_context == nullptr)
	{
		return 0;
	}

	unsigned int id = 0;
	if (hasTexture(filename, id, width, height))
	{
		return id;
	}

	SDL_Surface *surface = loadImage(filename);
	if (surface == nullptr)
	{
		return 0;
	}

	id = loadSurface(surface, filename, wrap);
	if (width)
	{
		*width = surface->w;
	}
	if (height)
	{
		*height = surface->h;
	}
	SDL_FreeSurface(surface);
	return id;
}

// Not a plain query: a hit adds a use, so a caller that only wants to look has to drop it again.
bool Library::hasTexture(std::string key, unsigned int &id,
                         int *width, int *height)
{
	if (key.empty() || _textures.count(key) == 0)
	{
		return false;
	}

	id = _textures.at(key);
	textureDetails(id, width, height);
	_textureCounts[id]++;
	return true;
}

SDL_Surface *Library::loadImage(std::string filename)
{
	std::string path = filename;
	correctFilename(path);
	SDL_Surface *surface = IMG_Load(path.c_str());
	if (surface == nullptr)
	{
		Line() << "Failed to load " << path;
	}
	return surface;
}

// Uploads the pixels and, under a non-empty key, registers the texture with its first use. The
// surface passed in stays the caller's to free.
unsigned int Library::loadSurface(SDL_Surface *surface, std::string key,
                                  bool wrap)
{
	/* Palettes, 16-bit channels and padded rows would upload as garbage:
	 * every picture becomes tightly packed 8-bit RGB or RGBA first. */
	bool alpha = (surface->format->Amask != 0 ||
	              surface->format->palette != nullptr);
	Uint32 wanted = alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
	SDL_Surface *converted = SDL_ConvertSurfaceFormat(surface, wanted, 0);
	SDL_Surface *use = converted ? converted : surface;
	int bpp = use->format->BytesPerPixel;

	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, use->pitch / bpp);
	GLenum format = (bpp == 4) ? GL_RGBA : GL_RGB;
	glTexImage2D(GL_TEXTURE_2D, 0, format, use->w, use->h, 0, format,
	             GL_UNSIGNED_BYTE, use->pixels);
	// Unpack settings belong to the context, not to the texture: bindBytes() does not set the row
	// length and would read its rows with this one.
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	GLint mode = wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
	checkErrors("loading surface texture");

	unsigned int id = tex;
	registerTexture(key, id, surface->w, surface->h);

	if (converted)
	{
		SDL_FreeSurface(converted);
	}
	return id;
}

// Records the size but counts no use; loadText() adds that through registerTexture().
unsigned int Library::bindBytes(unsigned char *rgba, int width, int height)
{
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	// Filters come first: under the default mipmapped one the driver would
	// allocate and clear a whole chain of levels nothing ever fills.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA,
	             GL_UNSIGNED_BYTE, rgba);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	checkErrors("binding bytes");

	unsigned int id = tex;
	_widths[id] = width;
	_heights[id] = height;
	return id;
}

void Library::registerTexture(std::string key, unsigned int &id,
                              int width, int height)
{
	_widths[id] = width;
	_heights[id] = height;
	// An unnamed texture has its size recorded but gets no cache entry and no counted use.
	if (!key.empty())
	{
		_textures[key] = id;
		_textureCounts[id]++;
	}
}

// Keeps the same words in different fonts apart: "Run" in Thin is stored as "_thin__Run".
static std::string text_key(const std::string &text, Font::Type font)
{
	if (font == Font::Thick)
	{
		return "_thick__" + text;
	}
	if (font == Font::Thin)
	{
		return "_thin__" + text;
	}
	return text;
}

unsigned int Library::loadText(std::string text, int *width, int *height,
                               Font::Type font)
{
	if (text.empty())
	{
		// An empty text shares the texture and size of a single space.
		text = " ";
	}

	std::string key = text_key(text, font);
	unsigned int id = 0;
	int w = 0, h = 0;
	if (hasTexture(key, id, &w, &h))
	{
		*width = w;
		*height = h;
		return id;
	}

	if (Window::_context == nullptr)
	{
		// Layout still gets its sizes when there is no context to upload to.
		TextManager::text_size(text, width, height, font);
		return 0;
	}

	unsigned char *buffer = nullptr;
	TextManager::text_malloc(&buffer, text, width, height, font);
	id = bindBytes(buffer, *width, *height);
	TextManager::text_free(&buffer);
	registerTexture(key, id, *width, *height);
	return id;
}

void Library::dropTexture(unsigned int id)
{
	// 0 is what failed loads return, so callers may drop it without asking.
	if (id == 0)
	{
		return;
	}

	if (_textureCounts.count(id) == 0)
	{
		_textureCounts[id] = 0;
	}
	int &count = _textureCounts[id];
	// A picture shown by two objects and also kept has a count of 3; only the third drop reaches
	// the delete below.
	count--;
	if (count != 0)
	{
		return;
	}

	GLuint tex = id;
	glDeleteTextures(1, &tex);
	// The size records go too: kept for every texture ever made, they pile
	// up between the driver's texture memory and keep it from being reused.
	_textureCounts.erase(id);
	_widths.erase(id);
	_heights.erase(id);
	// The map runs from name to id, so the entry is searched by value. Left behind, it would let
	// hasTexture() hand out a deleted id.
	for (auto it = _textures.begin(); it != _textures.end(); it++)
	{
		if (it->second == id)
		{
			_textures.erase(it);
			break;
		}
	}
}

void Library::keepTexture(std::string filename)
{
	if (filename.empty() || _kept.count(filename))
	{
		return;
	}
	// The use gained here is held until dropKept(). A failed load is not noted, so the next call
	// tries again.
	unsigned int id = getTexture(filename, nullptr, nullptr, false);
	if (id != 0)
	{
		_kept[filename] = id;
	}
}

void Library::keepText(std::string text, Font::Type font)
{
	std::string key = text_key(text.empty() ? " " : text, font);
	if (Window::_context == nullptr || _kept.count(key))
	{
		return;
	}
	int w = 0, h = 0;
	unsigned int id = loadText(text, &w, &h, font);
	if (id != 0)
	{
		_kept[key] = id;
	}
}

void Library::dropKept()
{
	std::map<std::string, unsigned int> kept;
	// Emptied before the drops, so the same names can be kept again later. A texture that others
	// still use survives its drop.
	kept.swap(_kept);
	for (const auto &k : kept)
	{
		dropTexture(k.second);
	}
}

void Library::textureDetails(unsigned int id, int *width, int *height)
{
	if (width)
	{
		*width = _widths.count(id) ? _widths.at(id) : 0;
	}
	if (height)
	{
		*height = _heights.count(id) ? _heights.at(id) : 0;
	}
}

unsigned int Library::getProgram(std::string vSource, std::string vFile,
                                 std::string fSource, std::string fFile,
                                 bool &existed)
{
	// Only the file names identify a program: for a pair already cached, the sources passed in are
	// ignored.
	ShaderDuo duo{vFile, fFile};
	if (_programs.count(duo))
	{
		unsigned int program = _programs.at(duo);
		_programCounts[program]++;
		existed = true;
		return program;
	}

	unsigned int program = makeProgram(vSource, vFile, fSource, fFile);
	// A failed build is not kept: the next request for the pair tries again.
	if (program != 0)
	{
		_programs[duo] = program;
	}
	// With a non-zero result this tells the caller that the program is new and still has to be
	// linked through checkProgram().
	existed = false;
	return program;
}

unsigned int Library::makeProgram(std::string vSource, std::string vFile,
                                  std::string fSource, std::string fFile)
{
	if (vSource.empty() || fSource.empty())
	{
		return 0;
	}

	GLuint program = glCreateProgram();
	checkErrors("create new program");
	GLuint vs = addShaderFromString(program, GL_VERTEX_SHADER, vSource);
	checkErrors("adding vshader");
	GLuint fs = addShaderFromString(program, GL_FRAGMENT_SHADER, fSource);
	checkErrors("adding fshader");

	/* A program without one of its stages links into something that
	 * draws garbage or nothing; it is given up at once. */
	if (vs == 0 || fs == 0)
	{
		if (vs != 0)
		{
			glDeleteShader(vs);
		}
		if (fs != 0)
		{
			glDeleteShader(fs);
		}
		glDeleteProgram(program);
		checkErrors("deleting failed program");
		return 0;
	}

	// The first use is counted here; getProgram() adds one only when it finds the pair cached.
	_programCounts[program]++;
	return program;
}

// Attribute locations bound beforehand take effect at this link. On failure the program is deleted
// and its pair forgotten, so the id must not be used after a false.
bool Library::checkProgram(unsigned int program)
{
	checkErrors("binding attributions");
	glLinkProgram(program);
	GLint status = GL_FALSE;
	glGetProgramiv(program, GL_LINK_STATUS, &status);
	checkErrors("linking program");

	if (status == GL_TRUE)
	{
		return true;
	}

	char log[257] = {0};
	GLsizei length = 0;
	glGetProgramInfoLog(program, 256, &length, log);
	Line() << "sceneInit(): Program linking failed.";
	Line() << log;

	forgetProgram(program);
	return false;
}

void Library::forgetProgram(unsigned int program)
{
	GLuint shaders[3] = {0, 0, 0};
	GLsizei count = 0;
	// Asked before the program is deleted, while its attachments can still be listed. Shaders
	// marked for deletion stay alive until the program lets go of them.
	glGetAttachedShaders(program, 3, &count, shaders);
	for (GLsizei i = 0; i < count; i++)
	{
		glDeleteShader(shaders[i]);
	}
	glDeleteProgram(program);
	checkErrors("deleting program");

	_programCounts.erase(program);
	for (auto it = _programs.begin(); it != _programs.end(); it++)
	{
		if (it->second == program)
		{
			_programs.erase(it);
			break;
		}
	}
}

void Library::endProgram(std::string vFile, std::string fFile)
{
	ShaderDuo duo{vFile, fFile};
	if (_programs.count(duo) == 0)
	{
		return;
	}

	unsigned int program = _programs.at(duo);
	unsigned int &count = _programCounts[program];
	// The count is unsigned: taking one from 0 would wrap to a huge value and keep the program
	// alive.
	if (count > 0)
	{
		count--;
	}
	if (count != 0)
	{
		return;
	}

	forgetProgram(program);
}

int Library::textureCount(unsigned int id) const
{
	return _textureCounts.count(id) ? _textureCounts.at(id) : 0;
}

unsigned int Library::programCount(unsigned int program) const
{
	return _programCounts.count(program) ? _programCounts.at(program) : 0;
}

bool Library::hasProgramFor(std::string vFile, std::string fFile) const
{
	return _programs.count(ShaderDuo{vFile, fFile}) > 0;
}

unsigned int addShaderFromString(unsigned int program, unsigned int type,
                                 std::string source)
{
	if (source.empty())
	{
		return 0;
	}

	GLuint shader = glCreateShader(type);
	if (checkErrors("create shader"))
	{
		switch (type)
		{
			case GL_VERTEX_SHADER:
			Line() << "vertex";
			break;
			case GL_FRAGMENT_SHADER:
			Line() << "fragment";
			break;
			case GL_GEOMETRY_SHADER:
			Line() << "geometry";
			break;
			default:
			Line() << "Other";
			break;
		}
	}

	const char *text = source.c_str();
	GLint length = (GLint)source.length();
	glShaderSource(shader, 1, &text, &length);
	checkErrors("sourcing shader");
	glCompileShader(shader);
	checkErrors("compiling shader");

	GLint status = GL_FALSE;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
	if (status == GL_TRUE)
	{
		glAttachShader(program, shader);
		return shader;
	}

	GLint logLength = 0;
	glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
	// One byte more than the reported length, all zero, so the text ends even when no log is
	// written.
	std::vector<char> log(logLength > 0 ? logLength + 1 : 1, '\0');
	if (logLength > 0)
	{
		glGetShaderInfoLog(shader, logLength, nullptr, log.data());
	}
	Line() << "Shader: unable to compile: ";
	Line() << source;
	Line() << log.data();
	// It was not attached, so it is freed at once; the 0 makes makeProgram() give up the whole
	// program.
	glDeleteShader(shader);
	return 0;
}
