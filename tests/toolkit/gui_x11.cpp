// The X window behind the SDL window, kept apart from toolkit headers
// (X11 has a type of its own named Window).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

unsigned long x11WindowOf(SDL_Window *window)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
	{
		return 0;
	}
	return (unsigned long)info.info.x11.window;
}
