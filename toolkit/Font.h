// The two built-in bitmap fonts.
#ifndef KELVO_TOOLKIT_FONT_H
#define KELVO_TOOLKIT_FONT_H

namespace Font
{
	enum Type
	{
		Thick = 0,
		Thin = 1,
	};
}

#endif
