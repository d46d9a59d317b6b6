2,1,PU1.pcrv
