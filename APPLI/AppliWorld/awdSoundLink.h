#pragma once
// Gives the sound components what they need of the simulation, the AI and the actors (hot points,
// unit state, driving, windows, doors and explosions): fills the sound module's link table.
void awdInstallSoundLink();
