#pragma once

// Fills the task choice page's table: which page classes each task walks through.
void TarefasRegistrar();
