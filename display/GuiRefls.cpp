/*
 * Turns a grid of amplitudes into coloured points and draws them. populateFromDiffraction walks
 * the grid under the vertex mutex and adds one vertex and one index per usable value, coloured by
 * reflection_colour. The slice and size values reach the shader through extraUniforms, and render
 * wraps the base drawing in its own depth handling.
 */
#include "display/GuiRefls.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <GL/glew.h>

#include "maps/Diffraction.h"
#include "toolkit/QuarnGL.h"
#include "toolkit/Window.h"

glm::vec4 reflection_colour(float ratio)
{
	float l = std::log(ratio);
	// Maps the ratio onto -1 to 2, alike for a ratio and its inverse: 1 gives -1 (black), while 2
	// and 0.5 both give about 0.85 (a light red).
	float f = 3 * std::sqrt(1 - std::exp(-l * l)) - 1;
	f = std::min(f, 2.f);

	float r = 0, g = 0, b = 0;
	// NaN alone differs from itself; the logarithm of a negative ratio ends here, as grey.
	if (f != f)
	{
		r = g = b = 100;
	}
	else if (f <= 0)
	{
		b = 255 - 255 * std::min(1.f, -f);
	}
	else if (f < 0.5)
	{
		r = g = 255 - 510 * (0.5f - f);
		b = 255;
	}
	else if (f < 1)
	{
		r = 255;
		g = b = 255 - 510 * (f - 0.5f);
	}
	else
	{
		r = 255;
		g = 255 * (f - 1);
		b = 0;
	}
	return glm::vec4(r / 255, g / 255, b / 255, 1);
}

GuiRefls::GuiRefls()
{
	setName("Gui refls");
	setVertexShaderFile("assets/shaders/simple_point.vsh");
	setFragmentShaderFile("assets/shaders/reflections.fsh");
	setImage("assets/images/blob.png");
	setUsesProjection(true);
	setRenderType(GL_POINTS);
	_size = 10 * Window::_ratio;
}

void GuiRefls::populateFromDiffraction(Diffraction *data)
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	size_t count = data->reflectionCount();
	_vertices.reserve(count);
	_indices.reserve(count);

	float average = data->mean();
	std::cout << "average: " << average << std::endl;

	int nx = data->nx(), ny = data->ny(), nz = data->nz();
	for (int l = -nz / 2; l < nz / 2; l++)
	{
		for (int k = -ny / 2; k < ny / 2; k++)
		{
			for (int h = -nx / 2; h < nx / 2; h++)
			{
				float amplitude = data->elementValue(data->index(h, k, l));
				// A NaN amplitude gets neither vertex nor index.
				if (amplitude != amplitude)
				{
					continue;
				}
				glm::vec3 p = 10.f * data->reciprocal(h, k, l);
				Quarn::Vertex v{};
				v.position = p;
				v.extra = glm::vec4(p, 1);
				v.color = reflection_colour(amplitude / average);
				_indices.push_back((unsigned int)_vertices.size());
				_vertices.push_back(v);
			}
		}
	}
}

void GuiRefls::extraUniforms()
{
	GLint loc = glGetUniformLocation(_program, "slice");
	glUniform1f(loc, _slice);
	loc = glGetUniformLocation(_program, "size");
	glUniform1f(loc, _size);
}

void GuiRefls::render(QuarnGL *gl)
{
	glEnable(GL_DEPTH_TEST);
	// Earlier depths are dropped, so the points compete only with each other.
	glClear(GL_DEPTH_BUFFER_BIT);
	SimplePolygon::render(gl);
	glDisable(GL_DEPTH_TEST);
}
