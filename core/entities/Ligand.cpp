#include "core/entities/Ligand.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

Ligand::Ligand(std::string modelId, AtomGroup *group)
{
	_modelId = modelId;
	Atom *anchor = group->chosenAnchor(true);
	if (anchor != nullptr)
	{
		_anchorDesc = anchor->desc();
		_code = anchor->code();
		_chain = anchor->chain();
	}
	for (Atom *a : group->atomVector())
	{
		_residueIds.insert(a->residueId());
	}
}

std::string Ligand::id() const
{
	return _modelId + ":" + _anchorDesc;
}

std::string Ligand::desc() const
{
	std::string text = _modelId + ":" + _chain + "/" + _code;
	if (!_residueIds.empty())
	{
		text += _residueIds.begin()->as_string();
	}
	return text;
}

bool Ligand::atomBelongsToInstance(Atom *a)
{
	return a->chain() == _chain && _residueIds.count(a->residueId()) > 0;
}
