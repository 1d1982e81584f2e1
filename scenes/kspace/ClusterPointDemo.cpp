/*
 * Fills the cloud with eight fixed points and, for drawing, puts identity matrices in place of the
 * camera's, so the picture stays where it is whatever the view does.
 */
#include "scenes/kspace/ClusterPointDemo.h"

#include <GL/glew.h>
#include <glm/gtc/type_ptr.hpp>

#include "toolkit/Window.h"

ClusterPointDemo::ClusterPointDemo()
{
	setName("ClusterPointDemo");
	setUsesProjection(false);
	_size *= Window::_ratio;
}

void ClusterPointDemo::makePoints()
{
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		_vertices.clear();
		_indices.clear();
	}
	for (int i = 0; i < 8; i++)
	{
		addPoint(glm::vec3(-0.7 + 0.2 * i, 0, 0), i);
	}
}

void ClusterPointDemo::extraUniforms()
{
	// The base goes first, so that the identities below have the last word.
	ClusterView::extraUniforms();
	glm::mat4 identity(1.f);
	GLint loc = glGetUniformLocation(_program, "model");
	glUniformMatrix4fv(loc, 1, GL_FALSE, glm::value_ptr(identity));
	loc = glGetUniformLocation(_program, "projection");
	glUniformMatrix4fv(loc, 1, GL_FALSE, glm::value_ptr(identity));
}
