#pragma once
// Gives the sound components what they need of the simulation, the AI and the actors (hot points,
// unit state, driving, windows, doors and explosions): fills the sound module's link table.
void awdInstallSoundLink();

// Plays the overlay widgets' sound labels (their SOUND_ON_* keys) through the sound engine while it
// runs: installs (on) or removes (off) the widgets' sound player.
void awdInstallWidgetSounds(bool on);
