#line 99999999999


float4 x;
