#pragma once

#include <functional>

class QWidget;
class TfrmPasso;

// A page class as the navigator keeps it: it makes a page of that class for an owner. Apart from
// the navigator so the wizard's state can hold page classes without knowing it.
using TfrmPassoClass = std::function<TfrmPasso *(QWidget *Dono)>;
