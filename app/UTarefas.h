#pragma once

// Registers the task choice page and fills its table: which page classes each task walks through.
void TarefasRegistrar();
