// The drawing surface every scene is: its objects, camera, projection and
// slab, the mouse and modifier state the interaction mix-ins read, and the
// offscreen colour and index targets used for picking. Main thread only.
#ifndef KELVO_TOOLKIT_QUARNGL_H
#define KELVO_TOOLKIT_QUARNGL_H

#include <mutex>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "toolkit/HasRenderables.h"

class Quad;

class QuarnGL : public HasRenderables
{
public:
	QuarnGL();
	virtual ~QuarnGL();

	virtual void render();
	virtual void resizeGL(int, int);
	virtual void changeProjectionForLight(int) {}

	void setupCamera();
	void updateProjection(float = 0.5);
	void updateCamera();
	void shiftToCentre(glm::vec3 const &point, float distance);
	void rotate(double alpha, double beta, double gamma);
	void time();
	void convertCoords(double *x, double *y);
	void resetMouseKeyboard();

	void prepareDepthColourIndex(bool glow);
	void preparePingPongBuffers();
	// Makes the offscreen targets again at the window's present size.
	void resizeTargets();
	void renderScene();
	void renderQuad();
	void specialQuadRender();
	void grabIndexBuffer();
	int checkIndex(double x, double y);
	int checkIndexInPixels(int column, int row);
	void convertGLToHD(float &x, float &y);
	bool checkErrors(std::string what);

	void setWindowSize(int w, int h)
	{
		_w = w;
		_h = h;
	}

	int windowWidth() const
	{
		return _w;
	}

	int windowHeight() const
	{
		return _h;
	}

	// The last mouse point, in window points.
	double lastX() const
	{
		return _lastX;
	}

	double lastY() const
	{
		return _lastY;
	}

	const glm::mat4 &modelMatrix() const
	{
		return _model;
	}

	const glm::mat4 &projectionMatrix() const
	{
		return _proj;
	}

	const glm::mat4 &unprojectionMatrix() const
	{
		return _unproj;
	}

	float nearSlab() const
	{
		return _nearSlab;
	}

	float farSlab() const
	{
		return _farSlab;
	}

	void setSlab(float nearSlab, float farSlab)
	{
		_nearSlab = nearSlab;
		_farSlab = farSlab;
	}

	const glm::vec3 &centre() const
	{
		return _centre;
	}

	void setViewChanged()
	{
		_viewChanged = true;
	}

	bool viewChanged() const
	{
		return _viewChanged;
	}

	void setAlwaysRender(bool a)
	{
		_alwaysRender = a;
	}

	bool alwaysRender() const
	{
		return _alwaysRender;
	}

	unsigned int sceneFbo() const
	{
		return _sceneFbo;
	}

	unsigned int target(int i) const
	{
		return _targets[i];
	}

	unsigned int depthTexture() const
	{
		return _depthTexture;
	}

	unsigned int attachmentCount() const
	{
		return _attachmentCount;
	}

	int pixelWidth() const
	{
		return _pixelWidth;
	}

	int pixelHeight() const
	{
		return _pixelHeight;
	}

	bool hasIndexBuffer() const
	{
		return _sceneFbo != 0;
	}

	Quad *quad() const
	{
		return _quad;
	}

	void setBackgroundColour(double r, double g, double b, double a)
	{
		_bgColour[0] = r;
		_bgColour[1] = g;
		_bgColour[2] = b;
		_bgColour[3] = a;
	}

	std::mutex &renderMutex()
	{
		return _renderMutex;
	}
protected:
	void deleteTargets();
	void compositeTargets();

	float _camAlpha = 0;
	float _camBeta = 0;
	float _camGamma = 0;
	float _zNear = 1.0;
	float _zFar = 400.0;
	float _nearSlab = -2.0;
	float _farSlab = -2.0;
	glm::vec3 _centre = glm::vec3(0.f);
	glm::vec3 _translation = glm::vec3(0.f);
	glm::mat4 _model = glm::mat4(1.f);
	glm::mat4 _proj = glm::mat4(1.f);
	glm::mat4 _unproj = glm::mat4(1.f);
	float _phase = 0;

	unsigned int _sceneFbo = 0;
	unsigned int _targets[3] = {0, 0, 0};
	unsigned int _depthTexture = 0;
	unsigned int _attachmentCount = 0;
	unsigned int _pingPongFbo[2] = {0, 0};
	unsigned int _pingPongTex[2] = {0, 0};
	Quad *_quad = nullptr;
	double _bgColour[4] = {1.0, 1.0, 0.5, 1.0};
	int _pixelWidth = 0;
	int _pixelHeight = 0;
	// The index target as last read back; empty until the first read.
	std::vector<unsigned int> _indexBuffer;
	// The index target was drawn since it was last read back.
	bool _indexStale = false;
	std::mutex _renderMutex;

	int _w = 0;
	int _h = 0;
	double _lastX = 0;
	double _lastY = 0;
	bool _left = true;
	bool _right = false;
	bool _controlPressed = false;
	bool _altPressed = false;
	bool _shiftPressed = false;
	bool _viewChanged = true;
	bool _alwaysRender = false;
};

// Checks the bound framebuffer; throws std::runtime_error when incomplete.
void checkFrameBuffers();

#endif
