float A;
technique T { pass { Nonsense = 1; } }
