// Anything that owns drawable objects: the window, every surface and scene
// and every drawable object itself. The list is the drawing order (later
// objects lie on top) and, reversed, the picking order.
// Object lists, focus and dragging: main thread only. addMainThreadJob: any
// thread (guarded by _jobMutex).
#ifndef KELVO_TOOLKIT_HASRENDERABLES_H
#define KELVO_TOOLKIT_HASRENDERABLES_H

#include <functional>
#include <mutex>
#include <vector>

class Renderable;

class HasRenderables
{
public:
	HasRenderables() = default;
	HasRenderables(const HasRenderables &) = delete;
	HasRenderables &operator=(const HasRenderables &) = delete;

	virtual ~HasRenderables();
	virtual void modify(Renderable *) {}
	virtual Renderable *delegate() { return nullptr; }
	virtual std::vector<Renderable *> pertinentObjects() { return _objects; }
	virtual void doThingsCircuit();
	virtual void doThings() {}
	virtual Renderable *findObject(double x, double y);

	void addObject(Renderable *r);
	void addObjectToFront(Renderable *r);
	void insertObject(Renderable *r, int position);
	void addTempObject(Renderable *r);
	bool hasObject(Renderable *r) const;

	void removeObject(Renderable *r);
	void deleteLater(Renderable *r);
	void deleteTemps();
	void deleteObjects(bool = false);
	void transferObjectToOther(Renderable *r, HasRenderables *other);

	void clearHighlights();

	void addMainThreadJob(const std::function<void()> &job);
	void doJobs();
	// Forgets the queued jobs unrun: for an owner whose threads are
	// joined, before what the jobs hold goes.
	void dropJobs();

	bool doAccessibilityThings(int key, bool shift);
	Renderable *tab(bool shift);
	bool enter(bool shift);

	const std::vector<Renderable *> &objects() const
	{
		return _objects;
	}

	const std::vector<Renderable *> &temps() const
	{
		return _temps;
	}

	size_t objectCount() const
	{
		return _objects.size();
	}

	Renderable *chosen() const
	{
		return _chosen;
	}

	void setChosen(Renderable *r)
	{
		_chosen = r;
	}

	Renderable *dragged() const
	{
		return _dragged;
	}

	void setDragged(Renderable *r)
	{
		_dragged = r;
	}

	size_t jobCount();
protected:
	void forget(Renderable *r);

	std::vector<Renderable *> _objects;
	std::vector<Renderable *> _temps;
	Renderable *_chosen = nullptr;
	Renderable *_dragged = nullptr;
	std::vector<std::function<void()>> _jobs;
	std::mutex _jobMutex;
};

#endif
