// Build-time tool: rasterises the two built-in bitmap fonts from DejaVu
// with FreeType into RGBA glyph tables, at the cell sizes the interface
// expects. Writes <out>/font_<name>.rgba (pixels) and <out>/FontTables.cpp.
//   make_font_tables <thin.ttf> <thick.ttf> <out folder>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
	struct Spec
	{
		std::string name;        // table namespace: ThinFont, ThickFont
		std::string file;
		int em;                  // pixels per em
		double squeeze;          // natural advance scale before forcing
		int overlap;
		int minWidth, maxWidth;
		int ink[3];
		std::map<char, std::pair<int, int>> forced;  // height, width
	};

	int heightOf(const Spec &s, char c)
	{
		if (s.name == "ThinFont")
		{
			bool letter = (c == ' ') || (c >= 'A' && c <= 'Z') ||
			              (c >= 'a' && c <= 'z');
			return letter ? 120 : 131;
		}
		return (c == '{' || c == '|' || c == '}' || c == '~') ? 248 : 250;
	}

	bool makeFont(FT_Library lib, const Spec &s, const std::string &out,
	              std::ostringstream &code)
	{
		FT_Face face;
		if (FT_New_Face(lib, s.file.c_str(), 0, &face) != 0)
		{
			std::fprintf(stderr, "Cannot open font %s\n", s.file.c_str());
			return false;
		}
		FT_Set_Pixel_Sizes(face, 0, s.em);
		int baseline = (int)(face->size->metrics.ascender >> 6);

		std::vector<unsigned char> pixels;
		int dims[256][2] = {{0, 0}};
		size_t offsets[256] = {0};

		for (int c = 32; c <= 126; c++)
		{
			char ch = (char)c;
			int h = heightOf(s, ch);
			FT_Set_Transform(face, nullptr, nullptr);
			FT_Load_Char(face, c, FT_LOAD_DEFAULT);
			double advance = face->glyph->advance.x / 64.0;

			int w = (int)std::lround(advance * s.squeeze) + s.overlap;
			w = std::max(s.minWidth, std::min(s.maxWidth, w));
			if (s.forced.count(ch))
			{
				h = s.forced.at(ch).first;
				w = s.forced.at(ch).second;
			}

			// The glyph is narrowed or widened to fill its cell's advance.
			double sx = advance > 0 ? (w - s.overlap) / advance : 1;
			sx = std::max(0.45, std::min(1.3, sx));
			FT_Matrix m;
			m.xx = (FT_Fixed)(sx * 65536);
			m.xy = 0;
			m.yx = 0;
			m.yy = 65536;
			FT_Set_Transform(face, &m, nullptr);
			FT_Load_Char(face, c, FT_LOAD_RENDER);
			FT_Bitmap &bm = face->glyph->bitmap;

			dims[c][0] = h;
			dims[c][1] = w;
			offsets[c] = pixels.size();
			size_t start = pixels.size();
			pixels.resize(start + (size_t)h * w * 4);
			for (size_t i = start; i < pixels.size(); i += 4)
			{
				pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
				pixels[i + 3] = 0;
			}

			int left = s.overlap / 2 + face->glyph->bitmap_left;
			int top = baseline - face->glyph->bitmap_top;
			for (unsigned int y = 0; y < bm.rows; y++)
			{
				for (unsigned int x = 0; x < bm.width; x++)
				{
					int px = left + (int)x, py = top + (int)y;
					if (px < 0 || py < 0 || px >= w || py >= h)
					{
						continue;
					}
					double cover = bm.buffer[y * bm.pitch + x] / 255.0;
					if (cover < 0.3)
					{
						continue;
					}
					// Full ink inside the stroke, towards white at its edge.
					double t = std::min(1.0, (cover - 0.3) / 0.5);
					unsigned char *p = &pixels[start + ((size_t)py * w + px) * 4];
					for (int k = 0; k < 3; k++)
					{
						p[k] = (unsigned char)std::lround(255 + (s.ink[k] - 255) * t);
					}
					p[3] = 255;
				}
			}
		}
		FT_Done_Face(face);

		std::string blob = out + "/font_" + s.name + ".rgba";
		std::ofstream f(blob, std::ios::binary);
		f.write((const char *)pixels.data(), pixels.size());
		if (!f)
		{
			std::fprintf(stderr, "Cannot write %s\n", blob.c_str());
			return false;
		}

		// The pixels are not seen by a compiler cache: their hash is.
		unsigned long long hash = 1469598103934665603ull;
		for (unsigned char b : pixels)
		{
			hash = (hash ^ b) * 1099511628211ull;
		}
		code << "extern const unsigned long long kelvo_checksum_" << s.name
		     << " = " << hash << "ull;\n";

		std::string sym = "kelvo_pixels_" + s.name;
		code << "asm(\".section .rodata\\n.balign 16\\n.global " << sym
		     << "\\n" << sym << ":\\n.incbin \\\"" << blob
		     << "\\\"\\n.previous\\n\");\n";
		code << "extern \"C\" const unsigned char " << sym << "[];\n\n";
		code << "const int " << s.name << "::asciiDimensions[256][2] = {\n";
		for (int c = 0; c < 256; c++)
		{
			code << "{" << dims[c][0] << ", " << dims[c][1] << "},"
			     << ((c % 8 == 7) ? "\n" : " ");
		}
		code << "};\n\n";
		code << "const unsigned char *const " << s.name << "::asciis[255] = {\n";
		for (int c = 0; c < 255; c++)
		{
			if (dims[c][0] > 0)
			{
				code << sym << " + " << offsets[c] << ",\n";
			}
			else
			{
				code << "&placeholder,\n";
			}
		}
		code << "};\n\n";
		return true;
	}
}

int main(int argc, char **argv)
{
	if (argc < 4)
	{
		std::fprintf(stderr, "usage: %s thin.ttf thick.ttf out\n", argv[0]);
		return 1;
	}

	Spec thin{"ThinFont", argv[1], 100, 0.78, 10, 24, 81, {120, 130, 190},
	          {{' ', {120, 49}}, {'!', {131, 24}}, {'0', {131, 47}},
	           {'A', {120, 55}}, {'a', {120, 58}}, {'i', {120, 38}},
	           {'m', {120, 65}}, {'~', {131, 57}}}};
	Spec thick{"ThickFont", argv[2], 200, 0.74, 15, 42, 165, {70, 80, 170},
	           {{' ', {250, 85}}, {'!', {250, 48}}, {'0', {250, 93}},
	            {'A', {250, 123}}, {'a', {250, 117}}, {'i', {250, 71}},
	            {'m', {250, 141}}, {'~', {248, 121}}}};

	FT_Library lib;
	if (FT_Init_FreeType(&lib) != 0)
	{
		std::fprintf(stderr, "FreeType does not start\n");
		return 1;
	}

	std::ostringstream code;
	code << "// Generated at build time from DejaVu; do not edit.\n"
	     << "#include \"toolkit/ThinFont.h\"\n#include \"toolkit/ThickFont.h\"\n\n"
	     << "namespace\n{\n\tconst unsigned char placeholder = 0;\n}\n\n";
	bool ok = makeFont(lib, thin, argv[3], code) &&
	          makeFont(lib, thick, argv[3], code);
	FT_Done_FreeType(lib);
	if (!ok)
	{
		return 1;
	}

	std::string path = std::string(argv[3]) + "/FontTables.cpp";
	std::ofstream f(path);
	f << code.str();
	return f ? 0 : 1;
}
