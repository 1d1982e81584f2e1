// The list of every axis of a Kelvo space's decomposition with its weight:
// a tick box makes an axis the third one displayed, "Export" writes every
// molecule's coordinates on all axes, and a line's arrow writes that
// axis's change of every column of the data set. Borrows the
// decomposition and the data set from the opening scene. Main thread only.
#ifndef KELVO_SCENES_KSPACE_AXESMENU_H
#define KELVO_SCENES_KSPACE_AXESMENU_H

#include <string>

#include "scenes/ExportsCSV.h"
#include "toolkit/ListView.h"

class ClusterSVD;
class Modal;
class ObjectData;

class AxesMenu : public ListView, public ExportsCSV
{
public:
	explicit AxesMenu(Scene *parent);

	void setCluster(ClusterSVD *cluster)
	{
		_cluster = cluster;
	}

	void setData(ObjectData *data)
	{
		_data = data;
	}

	void setEntityName(const std::string &name)
	{
		_name = name;
	}

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);
	// Empty: every molecule's coordinates; otherwise an axis number: that
	// axis's vector under the data set's heading line.
	virtual void supplyCSV(std::string which);
	void supplyModal(Modal *modal);
private:
	ClusterSVD *_cluster = nullptr;
	ObjectData *_data = nullptr;
	std::string _name;
};

#endif
