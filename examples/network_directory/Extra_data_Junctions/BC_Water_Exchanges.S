7
J1,Residential buildings_1.prrn
J1,Residential buildings_2.prrn
J2,Residential buildings_3.prrn
J2,Other.prrn
J3,Residential buildings_4.prrn
J3,Residential buildings_5.prrn
J3,Residential buildings_6.prrn
